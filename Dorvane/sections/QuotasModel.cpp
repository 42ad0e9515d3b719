#include "Dorvane/sections/QuotasModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/components/PollTaskKey.h"
#include "Dorvane/sections/SectionFields.h"
#include "Dorvane/session/ClusterSession.h"

#include <stdexcept>

namespace dorvane::sections {

QuotasModel::QuotasModel(std::shared_ptr<ClusterSession> session, QuotasBlock block)
    : session_(std::move(session)), block_(std::move(block))
{
    clientConnection_ = session_->dynamicClientChanged.connect([this] { follow(); });
    follow();
}

QuotasModel::~QuotasModel() = default;

void QuotasModel::setBlock(QuotasBlock block)
{
    if (block == block_)
        return;
    block_ = std::move(block);
    follow();
}

// Keyed by the refresh key and the client: a reload of the namespace or a reconnect asks again.
void QuotasModel::follow()
{
    const auto& client = session_->dynamicClient();
    const std::string key =
        block_.refreshKey + "|" + block_.namespaceName + "|" + components::PollTaskKey::clientIdentity(client);
    if (load_.key() == key)
        return;
    if (!client) {
        // Not connected: no request, and the card stays as it was.
        load_.settle(key);
        return;
    }
    error_.reset();
    std::string path;
    try {
        path = client::ApiPath("/api/v1").segment("namespaces").segment(block_.namespaceName).segment("resourcequotas").text();
    } catch (const std::invalid_argument& failure) {
        load_.settle(key);
        error_ = failure.what();
        loaded_ = true;
        changed();
        return;
    }
    load_.start(
        key, *client, path, {},
        [this](std::string body) {
            try {
                quotas_ = decode(kube::json::parseDocument(body));
            } catch (...) {
                error_ = client::exceptionText(std::current_exception());
            }
            loaded_ = true;
            changed();
        },
        [this](std::string errorText) {
            error_ = std::move(errorText);
            loaded_ = true;
            changed();
        });
    changed();
}

SectionCard QuotasModel::card() const
{
    SectionCard card{"Resource quotas", {}};
    if (error_) {
        card.items.push_back(NoteItem{*error_, NoteItem::Style::errorText});
        return card;
    }
    for (const auto& quota : quotas_) {
        if (quota.name)
            card.items.push_back(NoteItem{*quota.name, NoteItem::Style::heading});
        card.items.insert(card.items.end(), quota.rows.begin(), quota.rows.end());
    }
    return card;
}

std::vector<QuotasModel::Quota> QuotasModel::decode(const boost::json::value& quotaList)
{
    const Fields list(quotaList, {});
    std::vector<Quota> quotas;
    for (const auto& item : objectArray(list, "items")) {
        Quota quota;
        quota.name = decodeMetadata(item).name;
        if (const auto status = childFields(item, "status")) {
            const auto hard = status->stringMap("hard");
            const auto used = status->stringMap("used");
            for (const auto& [resource, limit] : hard) {
                const auto usage = used.find(resource);
                quota.rows.push_back(
                    KeyValueItem{resource, (usage == used.end() ? std::string("0") : usage->second) + " / " + limit, true});
            }
        }
        quotas.push_back(std::move(quota));
    }
    return quotas;
}

} // namespace dorvane::sections
