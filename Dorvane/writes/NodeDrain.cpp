#include "Dorvane/writes/NodeDrain.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/ShellWord.h"
#include "Platform/async/Sleep.h"

#include <set>

namespace dorvane::writes {

using components::shellWord;

using client::JSONValue;

namespace {

const std::string* nonEmptyText(const JSONValue* value)
{
    const std::string* text = value ? value->string() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

[[noreturn]] void refuse(std::string_view message)
{
    throw client::DynamicClientError::conflict(std::string(message));
}


} // namespace

bool NodeDrain::PodFacts::sameRequirements(const PodFacts& other) const
{
    return uid == other.uid && namespaceName == other.namespaceName && name == other.name &&
           isMirror == other.isMirror && isDaemonSet == other.isDaemonSet && isUnmanaged == other.isUnmanaged &&
           hasLocalStorage == other.hasLocalStorage;
}

bool NodeDrain::isBlocked(Disposition d)
{
    return d == Disposition::blockedDaemonSet || d == Disposition::blockedEmptyDir || d == Disposition::blockedUnmanaged;
}

bool NodeDrain::isSkipped(Disposition d) { return d == Disposition::skipMirror || d == Disposition::skipDaemonSet; }

bool NodeDrain::drains(Disposition d) { return d == Disposition::evict || d == Disposition::waitForTermination; }

std::optional<NodeDrain::PodFacts> NodeDrain::podFacts(const JSONValue& pod)
{
    const JSONValue* metadata = pod.member("metadata");
    const JSONValue* spec = pod.member("spec");
    if (!pod.object() || pod.object()->empty() || !metadata || !spec || !spec->object())
        return std::nullopt;
    const std::string* name = nonEmptyText(metadata->member("name"));
    const std::string* namespaceName = nonEmptyText(metadata->member("namespace"));
    const std::string* uid = nonEmptyText(metadata->member("uid"));
    const std::string* version = nonEmptyText(metadata->member("resourceVersion"));
    if (!name || !namespaceName || !uid || !version)
        return std::nullopt;
    PodFacts facts{*namespaceName, *name, *uid, *version};
    if (const JSONValue* annotations = metadata->member("annotations"); annotations && annotations->object())
        facts.isMirror = annotations->object()->contains("kubernetes.io/config.mirror");
    bool hasController = false;
    if (const JSONValue* owners = metadata->member("ownerReferences"); owners && owners->array()) {
        for (const JSONValue& owner : *owners->array()) {
            const JSONValue* controller = owner.member("controller");
            if (!owner.object() || !controller || !controller->boolean() || !*controller->boolean())
                continue;
            hasController = true;
            const JSONValue* kind = owner.member("kind");
            if (kind && kind->string() && *kind->string() == "DaemonSet")
                facts.isDaemonSet = true;
        }
    }
    facts.isUnmanaged = !hasController;
    const JSONValue* deletion = metadata->member("deletionTimestamp");
    facts.isTerminating = deletion && deletion->string();
    if (const JSONValue* volumes = spec->member("volumes"); volumes && volumes->array()) {
        for (const JSONValue& volume : *volumes->array()) {
            const JSONValue* emptyDir = volume.member("emptyDir");
            if (volume.object() && emptyDir && !emptyDir->isNull())
                facts.hasLocalStorage = true;
        }
    }
    return facts;
}

NodeDrain::Disposition NodeDrain::disposition(const PodFacts& facts, const Options& options)
{
    if (facts.isMirror)
        return Disposition::skipMirror;
    if (facts.isDaemonSet && options.ignoreDaemonSets)
        return Disposition::skipDaemonSet;
    if (facts.isTerminating)
        return Disposition::waitForTermination;
    if (facts.isDaemonSet)
        return Disposition::blockedDaemonSet;
    if (facts.isUnmanaged && !options.force)
        return Disposition::blockedUnmanaged;
    if (facts.hasLocalStorage && !options.deleteEmptyDirData)
        return Disposition::blockedEmptyDir;
    return Disposition::evict;
}

boost::asio::awaitable<std::vector<NodeDrain::PodFacts>> NodeDrain::listPodsOnNode(client::DynamicClient client,
                                                                                  std::string nodeName)
{
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        throw boost::system::system_error(boost::asio::error::operation_aborted);
    std::vector<PodFacts> facts;
    std::set<std::string> tokensSeen;
    std::optional<std::string> token;
    for (;;) {
        client::Query query{{"fieldSelector", "spec.nodeName=" + nodeName}, {"limit", "500"}};
        if (token)
            query.emplace("continue", *token);
        const JSONValue page = co_await client.getDecoded<JSONValue>("/api/v1/pods", query);
        const JSONValue* kind = page.member("kind");
        if (!kind || !kind->string() || *kind->string() != "PodList" || !nonEmptyText(page.path({"metadata", "resourceVersion"})))
            refuse(incompleteList);
        const JSONValue* items = page.member("items");
        if (items && !items->isNull() && !items->array())
            refuse(invalidList);
        if (items && items->array()) {
            for (const JSONValue& item : *items->array()) {
                auto itemFacts = podFacts(item);
                const JSONValue* boundTo = item.path({"spec", "nodeName"});
                if (!itemFacts || !boundTo || !boundTo->string() || *boundTo->string() != nodeName)
                    refuse(unidentifiedPod);
                facts.push_back(std::move(*itemFacts));
            }
        }
        const JSONValue* next = page.path({"metadata", "continue"});
        if (next && !next->isNull() && !next->string())
            refuse(invalidContinuation);
        if (!next || !next->string() || next->string()->empty())
            break;
        if (!tokensSeen.insert(*next->string()).second)
            refuse(endlessList);
        token = *next->string();
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
    std::set<std::string> uids;
    for (const auto& pod : facts)
        if (!uids.insert(pod.uid).second)
            refuse(duplicateIdentities);
    co_return facts;
}

std::string NodeDrain::serverMessage(std::string_view text)
{
    try {
        const JSONValue status = JSONValue::parse(text);
        if (const JSONValue* message = status.member("message"); message && message->string())
            return *message->string();
    } catch (const std::exception&) {
    }
    return std::string(text);
}

std::string NodeDrain::kubectlCommand(std::string_view nodeName, const Options& options)
{
    std::string command = "kubectl drain " + shellWord(nodeName);
    if (options.ignoreDaemonSets)
        command += " --ignore-daemonsets";
    if (options.deleteEmptyDirData)
        command += " --delete-emptydir-data";
    if (options.force)
        command += " --force";
    if (options.gracePeriodSeconds)
        command += " --grace-period=" + std::to_string(*options.gracePeriodSeconds);
    return command;
}

} // namespace dorvane::writes
