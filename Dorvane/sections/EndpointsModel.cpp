#include "Dorvane/sections/EndpointsModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/components/PollTaskKey.h"
#include "Dorvane/sections/SectionFields.h"
#include "Dorvane/session/ClusterSession.h"

#include <stdexcept>

namespace dorvane::sections {

EndpointsModel::EndpointsModel(std::shared_ptr<ClusterSession> session, EndpointsBlock block)
    : session_(std::move(session)), block_(std::move(block))
{
    clientConnection_ = session_->dynamicClientChanged.connect([this] { follow(); });
    follow();
}

EndpointsModel::~EndpointsModel() = default;

void EndpointsModel::setBlock(EndpointsBlock block)
{
    if (block == block_)
        return;
    block_ = std::move(block);
    follow();
}

void EndpointsModel::open(const Line& line) const
{
    if (!line.podName)
        return;
    session_->openObject("pods", line.podNamespace ? line.podNamespace : block_.namespaceName, std::nullopt, line.podName);
}

// The load's key holds the client's identity, so a reconnect loads again without a new refresh key.
void EndpointsModel::follow()
{
    const auto& client = session_->dynamicClient();
    connected_ = client.has_value();
    const std::string key = block_.refreshKey + "|" + block_.namespaceName.value_or("") + "/" + block_.serviceName + "|" +
                            components::PollTaskKey::clientIdentity(client);
    if (load_.key() == key) {
        refresh();
        return;
    }
    if (!client || !block_.namespaceName) {
        load_.settle(key);
        // Without a namespace there is nothing to ask; without a client the card waits for one.
        if (!block_.namespaceName)
            loaded_ = true;
        refresh();
        return;
    }
    error_.reset();
    std::string path;
    try {
        path = client::ApiPath("/apis/discovery.k8s.io/v1")
                   .segment("namespaces")
                   .segment(*block_.namespaceName)
                   .segment("endpointslices")
                   .text();
    } catch (const std::invalid_argument& failure) {
        load_.settle(key);
        error_ = failure.what();
        loaded_ = true;
        refresh();
        return;
    }
    load_.start(
        key, *client, path, {{"labelSelector", "kubernetes.io/service-name=" + block_.serviceName}},
        [this](std::string body) {
            try {
                lines_ = flatten(kube::json::parseDocument(body));
            } catch (...) {
                error_ = client::exceptionText(std::current_exception());
            }
            loaded_ = true;
            refresh();
        },
        [this](std::string errorText) {
            error_ = std::move(errorText);
            loaded_ = true;
            refresh();
        });
    refresh();
}

void EndpointsModel::refresh()
{
    Display next = project(block_, lines_, error_, loaded_, connected_);
    if (next == display_)
        return;
    display_ = std::move(next);
    changed();
}

std::vector<EndpointsModel::Line> EndpointsModel::flatten(const boost::json::value& sliceList)
{
    const Fields list(sliceList, {});
    std::vector<Line> lines;
    for (const auto& slice : objectArray(list, "items")) {
        for (const auto& endpoint : objectArray(slice, "endpoints")) {
            Line line;
            line.id = int(lines.size());
            line.addresses = joined(endpoint.stringArray("addresses"), ", ");
            if (const auto conditions = childFields(endpoint, "conditions")) {
                line.ready = conditions->optionalBool("ready").value_or(true);
                line.terminating = conditions->optionalBool("terminating").value_or(false);
            }
            if (const auto target = childFields(endpoint, "targetRef")) {
                const auto kind = target->optionalString("kind");
                const auto name = target->optionalString("name");
                if (kind == "Pod")
                    line.podName = name;
                line.podNamespace = target->optionalString("namespace");
            }
            line.nodeName = endpoint.optionalString("nodeName");
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

EndpointsModel::Display EndpointsModel::project(const EndpointsBlock& block, const std::vector<Line>& lines,
                                                const std::optional<std::string>& error, bool loaded, bool connected)
{
    Display display;
    display.title = lines.empty() ? "Endpoints" : "Endpoints \u00b7 " + std::to_string(lines.size());
    if (error) {
        display.content = Display::Content::error;
        display.text = *error;
        return display;
    }
    if (!connected && lines.empty() && block.namespaceName) {
        display.content = Display::Content::notConnected;
        display.text = notConnectedText;
        return display;
    }
    if (!loaded) {
        display.content = Display::Content::loading;
        display.text = "Loading\u2026";
        return display;
    }
    if (lines.empty()) {
        display.content = Display::Content::noEndpoints;
        if (block.hasSelector)
            display.banner = BannerItem{StatusSeverity::warning, "No endpoints \u2014 the selector matches no pods."};
        else
            display.text = "No endpoints.";
        return display;
    }
    display.content = Display::Content::lines;
    bool anyReady = false;
    for (const auto& line : lines)
        anyReady = anyReady || line.ready;
    if (block.hasSelector && !anyReady)
        display.banner =
            BannerItem{StatusSeverity::warning, "No ready endpoints \u2014 traffic to this service has nowhere to go."};
    display.lines = lines;
    return display;
}

} // namespace dorvane::sections
