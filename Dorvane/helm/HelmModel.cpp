#include "Dorvane/helm/HelmModel.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/StatusMessage.h"
#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/helm/HelmDecodeError.h"
#include "Dorvane/helm/HelmSecretPayload.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/async/CancellationError.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/TaskGroup.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <unordered_map>

namespace dorvane::helm {

namespace {

using Clock = std::chrono::system_clock;

bool cancelledNow(const boost::asio::cancellation_state& state) { return async::isCancelled(state); }

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> revisionNumber(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

ManifestDoc documentOf(std::string_view piece, std::int64_t index)
{
    ManifestDoc doc;
    doc.index = index;
    doc.text = std::string(piece);
    bool inMetadata = false;
    std::size_t start = 0;
    while (start <= piece.size() && !(doc.source && doc.kind && doc.name)) {
        const auto end = piece.find('\n', start);
        const auto line = piece.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!doc.source && startsWith(line, "# Source: "))
            doc.source = std::string(line.substr(10));
        else if (!doc.kind && startsWith(line, "kind: "))
            doc.kind = std::string(line.substr(6));
        else if (startsWith(line, "metadata:"))
            inMetadata = true;
        else if (!inMetadata) {
        } else if (!doc.name && startsWith(line, "  name: "))
            doc.name = std::string(line.substr(8));
        else
            inMetadata = line.empty() || startsWith(line, "  ");
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return doc;
}

// Cluster-wide, or the named namespace's: a name that is not one path segment fails as a bad URL.
std::string ledgerPath(const std::optional<std::string>& namespaceName)
{
    if (!namespaceName)
        return "/api/v1/secrets";
    return client::ApiPath::checked("/api/v1", {"namespaces", *namespaceName, "secrets"});
}

client::Query ledgerQuery() { return {{"fieldSelector", HelmModel::ledgerFieldSelector}}; }

std::string secretPath(const std::string& namespaceName, const std::string& secretName)
{
    return client::ApiPath::checked("/api/v1", {"namespaces", namespaceName, "secrets", secretName});
}

std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const client::DynamicClientError& error) {
        if (error.kind() == client::DynamicClientError::Kind::httpStatus && error.code() == 403)
            return HelmModel::forbiddenMessage(error.body()).value_or("HTTP 403");
        return error.description();
    } catch (...) {
        return client::exceptionText(failure);
    }
}

} // namespace

std::string_view rawValue(HelmModel::DetailTab tab)
{
    switch (tab) {
    case HelmModel::DetailTab::overview: return "Overview";
    case HelmModel::DetailTab::values: return "Values";
    case HelmModel::DetailTab::manifest: return "Manifest";
    }
    return "Overview";
}

std::string_view rawValue(HelmModel::ValuesSource source)
{
    return source == HelmModel::ValuesSource::supplied ? "User-supplied" : "Chart defaults";
}

std::optional<HelmModel::DetailTab> detailTabFromRaw(std::string_view raw)
{
    for (const auto tab : allDetailTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

components::StatusSeverity helmStatusSeverity(std::string_view status)
{
    using components::StatusSeverity;
    if (status == "deployed")
        return StatusSeverity::ok;
    if (status == "failed")
        return StatusSeverity::error;
    if (status == "superseded" || status == "uninstalled")
        return StatusSeverity::inactive;
    if (status == "uninstalling")
        return StatusSeverity::terminating;
    if (status == "pending-install" || status == "pending-upgrade" || status == "pending-rollback")
        return StatusSeverity::progressing;
    return StatusSeverity::unknown;
}

HelmModel::Ledger HelmModel::Ledger::fromJSON(const boost::json::value& value)
{
    auto list = HelmSecretMetaList::fromJSON(value);
    return {list.items ? groupReleases(*list.items) : std::vector<HelmRelease>{}};
}

std::shared_ptr<HelmModel> HelmModel::create(std::shared_ptr<ClusterSession> session)
{
    return std::make_shared<HelmModel>(std::move(session));
}

HelmModel::HelmModel(std::shared_ptr<ClusterSession> session)
    : session_(std::move(session)), tasks_(async::mainExecutor())
{
}

std::string HelmModel::listKey() const
{
    std::string key = "helm|";
    const auto* client = session_ && session_->dynamicClient() ? &*session_->dynamicClient() : nullptr;
    key += client ? std::to_string(client->serial()) : std::string("-");
    key += "|";
    const auto* scope = session_ && session_->namespaceScope() ? &*session_->namespaceScope() : nullptr;
    key += scope && scope->isNamed() ? scope->name() : std::string("*");
    return key;
}

boost::asio::awaitable<void> HelmModel::listReleases() { return list(weak_from_this()); }

void HelmModel::refresh() { tasks_.spawn(listReleases(), "helm list"); }

bool HelmModel::isCurrent(const ListStamp& stamp) const
{
    return stamp.key == listKey() && stamp.generation > landedList_;
}

void HelmModel::forgetFailedPayloads()
{
    const auto erased =
        std::erase_if(payloads_, [](const auto& entry) { return entry.second.kind == PayloadState::Case::failed; });
    if (erased == 0)
        return;
    ++payloadRetries_;
    payloadsChanged();
}

boost::asio::awaitable<void> HelmModel::list(std::weak_ptr<HelmModel> owner)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::optional<client::DynamicClient> client;
    ListStamp stamp;
    std::optional<std::string> namespaceName;
    {
        auto self = owner.lock();
        if (!self || !self->session_ || !self->session_->dynamicClient() || cancelledNow(cancellation))
            co_return;
        client = self->session_->dynamicClient();
        stamp = {self->listKey(), ++self->startedLists_};
        if (const auto& scope = self->session_->namespaceScope(); scope && scope->isNamed())
            namespaceName = scope->name();
        self->forgetFailedPayloads();
        self->setState(LoadState::loading());
    }
    std::optional<Ledger> ledger;
    std::exception_ptr failure;
    try {
        ledger = co_await client->getDecoded<Ledger>(ledgerPath(namespaceName), ledgerQuery(), listAccept);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        auto self = owner.lock();
        if (!self || cancelledNow(cancellation) || (failure && async::isCancellationError(failure)))
            co_return;
        if (!self->isCurrent(stamp))
            co_return; // another scope or client now, or a later run landed first
        self->landedList_ = stamp.generation;
        if (failure) {
            const std::string text = failureText(failure);
            bool denied = false;
            try {
                std::rethrow_exception(failure);
            } catch (const client::DynamicClientError& error) {
                denied = error.kind() == client::DynamicClientError::Kind::httpStatus && error.code() == 403;
            } catch (...) {
            }
            self->setState(denied ? LoadState::denied(text) : LoadState::error(text));
            co_return;
        }
        self->releases_ = std::move(ledger->releases);
        self->state_ = LoadState::loaded();
        self->lastRefresh_ = std::chrono::time_point_cast<kube::Timestamp::duration>(Clock::now());
        self->stateChanged();
    }
    co_await prefetchSummaries(owner, *client);
}

boost::asio::awaitable<void> HelmModel::prefetchSummaries(std::weak_ptr<HelmModel> owner, client::DynamicClient client)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::vector<HelmRevision> wanted;
    {
        auto self = owner.lock();
        if (!self)
            co_return;
        for (const auto& release : self->releases_)
            if (!self->summaries_.contains(release.newest().uid))
                wanted.push_back(release.newest());
    }
    // Each child takes its own result into the model as it finishes, on the main thread.
    auto child = [](std::weak_ptr<HelmModel> owner, HelmRevision revision,
                    client::DynamicClient client) -> boost::asio::awaitable<bool> {
        std::optional<HelmReleasePayload> payload;
        try {
            payload = co_await fetchPayload(revision.secretName, revision.namespaceName, client);
        } catch (...) {
            co_return false; // dropped: the release simply has no summary yet
        }
        auto self = owner.lock();
        if (!self || cancelledNow(co_await boost::asio::this_coro::cancellation_state))
            co_return false;
        auto shared = std::make_shared<const HelmReleasePayload>(std::move(*payload));
        self->summaries_.insert_or_assign(revision.uid, ChartSummary(*shared));
        self->summariesChanged();
        self->storePayload(std::move(shared), revision.uid);
        co_return true;
    };
    for (std::size_t start = 0; start < wanted.size(); start += prefetchBatchSize) {
        if (cancelledNow(cancellation) || owner.expired())
            co_return;
        std::vector<boost::asio::awaitable<bool>> batch;
        for (std::size_t i = start; i < std::min(wanted.size(), start + prefetchBatchSize); ++i)
            batch.push_back(child(owner, wanted[i], client));
        co_await async::collectAll(std::move(batch));
    }
}

boost::asio::awaitable<HelmReleasePayload> HelmModel::fetchPayload(std::string secretName, std::string namespaceName,
                                                                   client::DynamicClient client)
{
    auto unwrapped = co_await client.getDecoded<HelmSecretPayload::Unwrapped>(secretPath(namespaceName, secretName), {},
                                                                            "application/json");
    co_return std::move(unwrapped.payload);
}

boost::asio::awaitable<void> HelmModel::loadPayload(HelmRevision revision) { return load(weak_from_this(), std::move(revision)); }

boost::asio::awaitable<void> HelmModel::load(std::weak_ptr<HelmModel> owner, HelmRevision revision)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::optional<client::DynamicClient> client;
    {
        auto self = owner.lock();
        if (!self || cancelledNow(cancellation) || self->payloads_.contains(revision.uid) || !self->session_ ||
            !self->session_->dynamicClient())
            co_return;
        client = self->session_->dynamicClient();
        self->payloads_[revision.uid] = PayloadState{PayloadState::Case::loading, nullptr, {}};
        self->payloadsChanged();
    }
    std::optional<HelmReleasePayload> payload;
    std::exception_ptr failure;
    try {
        payload = co_await fetchPayload(revision.secretName, revision.namespaceName, *client);
    } catch (...) {
        failure = std::current_exception();
    }
    auto self = owner.lock();
    if (!self)
        co_return;
    const bool cancelled = cancelledNow(cancellation) || (failure && async::isCancellationError(failure));
    const auto entry = self->payloads_.find(revision.uid);
    const bool stillLoading = entry != self->payloads_.end() && entry->second.kind == PayloadState::Case::loading;
    if (cancelled) {
        // A later call starts afresh.
        if (stillLoading) {
            self->payloads_.erase(entry);
            self->payloadsChanged();
        }
        co_return;
    }
    if (failure) {
        self->payloads_[revision.uid] =
            PayloadState{PayloadState::Case::failed, nullptr, payloadFailureText(failure).value_or(failureText(failure))};
        self->payloadsChanged();
        co_return;
    }
    auto shared = std::make_shared<const HelmReleasePayload>(std::move(*payload));
    const bool summarise = !self->summaries_.contains(revision.uid);
    if (summarise)
        self->summaries_.insert_or_assign(revision.uid, ChartSummary(*shared));
    self->storePayload(std::move(shared), revision.uid);
    if (summarise)
        self->summariesChanged();
}

void HelmModel::storePayload(std::shared_ptr<const HelmReleasePayload> payload, const std::string& uid)
{
    if (std::find(payloadOrder_.begin(), payloadOrder_.end(), uid) == payloadOrder_.end())
        payloadOrder_.push_back(uid);
    payloads_[uid] = PayloadState{PayloadState::Case::loaded, std::move(payload), {}};
    const HelmRelease* selected = selectedRelease();
    const std::optional<std::string> kept =
        selected ? std::optional<std::string>(displayedRevision(*selected).uid) : std::nullopt;
    while (payloadOrder_.size() > payloadCacheLimit) {
        const auto victim = std::find_if(payloadOrder_.begin(), payloadOrder_.end(),
                                         [&](const std::string& candidate) { return candidate != kept; });
        if (victim == payloadOrder_.end())
            break;
        const std::string gone = *victim;
        payloadOrder_.erase(victim);
        payloads_.erase(gone);
        std::erase_if(renderedValues_, [&](const auto& entry) { return startsWith(entry.first, gone + "|"); });
        manifestDocs_.erase(gone);
    }
    payloadsChanged();
}

const HelmModel::PayloadState* HelmModel::payloadState(const HelmRevision& revision) const
{
    const auto found = payloads_.find(revision.uid);
    return found == payloads_.end() ? nullptr : &found->second;
}

std::optional<std::string> HelmModel::renderValues(const HelmRevision& revision, ValuesSource source)
{
    const std::string key = revision.uid + "|" + std::string(rawValue(source));
    if (const auto cached = renderedValues_.find(key); cached != renderedValues_.end())
        return cached->second;
    const auto* state = payloadState(revision);
    if (!state || state->kind != PayloadState::Case::loaded)
        return std::nullopt;
    const auto& payload = *state->payload;
    const client::JSONValue* values = nullptr;
    if (source == ValuesSource::supplied && payload.config)
        values = &*payload.config;
    else if (source == ValuesSource::defaults && payload.chart && payload.chart->values)
        values = &*payload.chart->values;
    std::string text;
    if (values && values->object() && !values->object()->empty())
        text = editing::yamlText(*values).value_or("");
    renderedValues_.emplace(key, text);
    return text;
}

const std::vector<ManifestDoc>* HelmModel::manifestDocuments(const HelmRevision& revision)
{
    if (const auto cached = manifestDocs_.find(revision.uid); cached != manifestDocs_.end())
        return &cached->second;
    const auto* state = payloadState(revision);
    if (!state || state->kind != PayloadState::Case::loaded)
        return nullptr;
    const auto stored = manifestDocs_.emplace(revision.uid, splitManifest(state->payload->manifest.value_or("")));
    return &stored.first->second;
}

std::optional<std::string> HelmModel::manifestText(const HelmRevision& revision) const
{
    const auto* state = payloadState(revision);
    if (!state || state->kind != PayloadState::Case::loaded)
        return std::nullopt;
    return state->payload->manifest;
}

bool HelmModel::canOpenSecrets() const
{
    if (!session_)
        return false;
    const auto& kinds = session_->catalog();
    return std::any_of(kinds.begin(), kinds.end(),
                       [](const client::ResourceKind& kind) { return kind.group.empty() && kind.resource == "secrets"; });
}

void HelmModel::openSecret(const HelmRevision& revision) const
{
    if (!session_)
        return;
    for (const auto& kind : session_->catalog())
        if (kind.group.empty() && kind.resource == "secrets") {
            session_->openObject(kind.id(), revision.namespaceName, std::nullopt, revision.secretName);
            return;
        }
}

std::vector<HelmRelease> HelmModel::visibleReleases() const
{
    if (searchText_.empty())
        return releases_;
    const std::string query = components::lowercased(searchText_);
    auto holds = [&](std::string_view text) {
        return components::lowercased(text).find(query) != std::string::npos;
    };
    std::vector<HelmRelease> shown;
    for (const auto& release : releases_) {
        const auto summary = summaries_.find(release.newest().uid);
        if (holds(release.name) || holds(release.namespaceName) ||
            (summary != summaries_.end() && holds(summary->second.chart)))
            shown.push_back(release);
    }
    return shown;
}

const HelmRelease* HelmModel::selectedRelease() const
{
    if (!selectedID_)
        return nullptr;
    for (const auto& release : releases_)
        if (release.id() == *selectedID_)
            return &release;
    return nullptr;
}

const HelmRevision& HelmModel::displayedRevision(const HelmRelease& release) const
{
    if (selectedRevision_)
        for (const auto& revision : release.revisions)
            if (revision.revision == *selectedRevision_)
                return revision;
    return release.newest();
}

std::optional<kube::Timestamp> HelmModel::parseDate(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    auto parsed = kube::parseIso8601(*text);
    if (!parsed) {
        // A fraction longer than the reader takes: drop the point and its digits.
        const auto point = text->find('.');
        if (point == std::string::npos)
            return std::nullopt;
        auto end = point + 1;
        while (end < text->size() && (*text)[end] >= '0' && (*text)[end] <= '9')
            ++end;
        parsed = kube::parseIso8601(text->substr(0, point) + text->substr(end));
    }
    const kube::Timestamp epoch{};
    if (!parsed || *parsed <= epoch)
        return std::nullopt;
    return parsed;
}

std::vector<HelmRelease> HelmModel::groupReleases(const std::vector<HelmSecretMetaList::Item>& items)
{
    std::vector<HelmRelease> releases;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const auto& item : items) {
        if (!item.metadata)
            continue;
        const auto& meta = *item.metadata;
        if (!meta.name || !meta.namespaceName || !meta.labels || meta.labels->empty())
            continue;
        const auto name = meta.labels->find("name");
        const auto version = meta.labels->find("version");
        if (name == meta.labels->end() || version == meta.labels->end())
            continue;
        const auto number = revisionNumber(version->second);
        if (!number)
            continue;
        const auto status = meta.labels->find("status");
        HelmRevision revision{*number, status == meta.labels->end() ? std::string("unknown") : status->second,
                              meta.creationTimestamp, *meta.name, *meta.namespaceName,
                              meta.uid.value_or(*meta.namespaceName + "/" + *meta.name)};
        const std::string key = *meta.namespaceName + "/" + name->second;
        const auto [at, added] = byKey.emplace(key, releases.size());
        if (added)
            releases.push_back({name->second, *meta.namespaceName, {}});
        releases[at->second].revisions.push_back(std::move(revision));
    }
    for (auto& release : releases)
        std::stable_sort(release.revisions.begin(), release.revisions.end(),
                         [](const HelmRevision& a, const HelmRevision& b) { return a.revision > b.revision; });
    std::sort(releases.begin(), releases.end(), [](const HelmRelease& a, const HelmRelease& b) {
        return std::tie(a.namespaceName, a.name) < std::tie(b.namespaceName, b.name);
    });
    return releases;
}

std::vector<ManifestDoc> HelmModel::splitManifest(std::string_view manifest)
{
    if (startsWith(manifest, "---\n"))
        manifest.remove_prefix(4);
    std::vector<ManifestDoc> docs;
    std::size_t start = 0;
    for (;;) {
        const auto separator = manifest.find("\n---", start);
        const auto piece =
            trimmed(manifest.substr(start, separator == std::string_view::npos ? std::string_view::npos : separator - start));
        if (!piece.empty())
            docs.push_back(documentOf(piece, std::int64_t(docs.size())));
        if (separator == std::string_view::npos)
            break;
        start = separator + 4;
    }
    return docs;
}

std::optional<std::string> HelmModel::forbiddenMessage(const std::string& text) { return client::refusalMessage(text); }

void HelmModel::setState(LoadState state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged();
}

void HelmModel::setSelectedID(std::optional<std::string> id)
{
    if (id == selectedID_)
        return;
    selectedID_ = std::move(id);
    selectedRevision_.reset();
    selectionChanged();
}

void HelmModel::setSelectedRevision(std::optional<std::int64_t> revision)
{
    if (revision == selectedRevision_)
        return;
    selectedRevision_ = revision;
    selectionChanged();
}

void HelmModel::setDetailTab(DetailTab tab)
{
    if (tab == detailTab_)
        return;
    detailTab_ = tab;
    detailTabChanged();
}

void HelmModel::setValuesSource(ValuesSource source)
{
    if (source == valuesSource_)
        return;
    valuesSource_ = source;
    valuesSourceChanged();
}

void HelmModel::setSearchText(std::string text)
{
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    searchTextChanged();
}

} // namespace dorvane::helm
