// The read-only Helm release browser of one cluster window: it lists the release Secrets of the
// session's namespace scope as metadata only, groups them into releases with their revisions,
// fetches and decodes a revision's record when it is shown or its chart summary is wanted, keeps
// a small cache of decoded revisions, and holds the list's and the detail's choices. It never
// writes to the cluster.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/helm/ChartSummary.h"
#include "Dorvane/helm/HelmRelease.h"
#include "Dorvane/helm/HelmReleasePayload.h"
#include "Dorvane/helm/HelmSecretMetaList.h"
#include "Dorvane/helm/ManifestDoc.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::helm {

/// Main thread only; made by `create`, as its tasks hold it weakly.
class HelmModel : public std::enable_shared_from_this<HelmModel> {
public:
    struct LoadState {
        enum class Case { denied, error, idle, loading, loaded };
        Case kind = Case::idle;
        std::string message; // denied and error

        bool operator==(const LoadState&) const = default;
        static LoadState denied(std::string message) { return {Case::denied, std::move(message)}; }
        static LoadState error(std::string message) { return {Case::error, std::move(message)}; }
        static LoadState idle() { return {Case::idle, {}}; }
        static LoadState loading() { return {Case::loading, {}}; }
        static LoadState loaded() { return {Case::loaded, {}}; }
    };

    enum class DetailTab { overview, values, manifest };
    enum class ValuesSource { supplied, defaults };

    struct PayloadState {
        enum class Case { loaded, failed, loading };
        Case kind = Case::loading;
        std::shared_ptr<const HelmReleasePayload> payload; // loaded
        std::string message;                               // failed
    };

    /// The grouped list, as the list's typed GET decodes it where the body was read.
    struct Ledger {
        std::vector<HelmRelease> releases;
        static Ledger fromJSON(const boost::json::value& value);
    };

    static constexpr std::size_t payloadCacheLimit = 16;
    static constexpr std::size_t prefetchBatchSize = 4;
    static constexpr const char* listAccept = "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1";
    static constexpr const char* ledgerFieldSelector = "type=helm.sh/release.v1";

    /// Tasks run on the installed main executor. The session is held for the model's life.
    static std::shared_ptr<HelmModel> create(std::shared_ptr<ClusterSession> session);
    explicit HelmModel(std::shared_ptr<ClusterSession> session);
    HelmModel(const HelmModel&) = delete;
    HelmModel& operator=(const HelmModel&) = delete;

    // Reading the ledger.

    /// Lists, groups and summarises the releases of the session's scope; nothing without a client.
    /// A run's result lands only while the list key it started under is still current and no later
    /// run has landed, so a late answer for another scope or client never replaces a newer one.
    /// Every run forgets the revisions whose payload failed, so that they are fetched again.
    boost::asio::awaitable<void> listReleases();
    /// Starts `listReleases` in a task of the model's own (Refresh, Retry, the menu command), which
    /// outlives the pane that asked.
    void refresh();
    /// "helm|", the client's serial or "-", "|", the named namespace or "*".
    std::string listKey() const;
    /// `releases` whose lower-cased name or namespace, or the newest revision's chart label, holds
    /// the lower-cased search text (not trimmed).
    std::vector<HelmRelease> visibleReleases() const;
    /// The release whose id is `selectedID`; null when none is.
    const HelmRelease* selectedRelease() const;
    /// The revision on display of `release`: the one numbered `selectedRevision`, else the newest.
    const HelmRevision& displayedRevision(const HelmRelease& release) const;

    // One revision's record.

    /// Fetches, decodes and records the revision's payload; nothing when it has an entry already
    /// or the session has no client.
    boost::asio::awaitable<void> loadPayload(HelmRevision revision);
    /// The revision's entry; null when it was never asked for.
    const PayloadState* payloadState(const HelmRevision& revision) const;
    /// The loaded revision's values as YAML, "" when there are none to show; none until loaded.
    std::optional<std::string> renderValues(const HelmRevision& revision, ValuesSource source);
    /// The loaded revision's manifest split into documents; none until loaded.
    const std::vector<ManifestDoc>* manifestDocuments(const HelmRevision& revision);
    /// The loaded revision's manifest as recorded; none until loaded or without one.
    std::optional<std::string> manifestText(const HelmRevision& revision) const;
    /// Records `payload` as the revision's, keeping at most `payloadCacheLimit` decoded payloads:
    /// the earliest stored leaves first (with its rendered values and documents), never the
    /// displayed revision's.
    void storePayload(std::shared_ptr<const HelmReleasePayload> payload, const std::string& uid);

    /// Whether the catalogue serves core "secrets".
    bool canOpenSecrets() const;
    /// Shows the revision's Secret in the cluster window; nothing when secrets are not served.
    void openSecret(const HelmRevision& revision) const;

    // The record format.

    /// GETs the Secret and unwraps its record (base64, gzip, JSON) where the body was read.
    static boost::asio::awaitable<HelmReleasePayload> fetchPayload(std::string secretName, std::string namespaceName,
                                                                   client::DynamicClient client);
    /// Helm's date texts (RFC 3339, with or without a fraction of any length); none for an empty or
    /// unreadable text, and for any instant at or before 1970-01-01T00:00:00Z (Helm's zero time).
    static std::optional<kube::Timestamp> parseDate(const std::optional<std::string>& text);
    /// The releases of a list's items, by namespace then name; items without what it needs are skipped.
    static std::vector<HelmRelease> groupReleases(const std::vector<HelmSecretMetaList::Item>& items);
    static std::vector<ManifestDoc> splitManifest(std::string_view manifest);
    /// The "message" of the Status object from the text's first "{" on; none without one.
    static std::optional<std::string> forbiddenMessage(const std::string& text);

    // State.
    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const LoadState& state() const { return state_; }
    const std::vector<HelmRelease>& releases() const { return releases_; }
    const std::optional<kube::Timestamp>& lastRefresh() const { return lastRefresh_; }
    const std::map<std::string, ChartSummary>& summaries() const { return summaries_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const std::optional<std::int64_t>& selectedRevision() const { return selectedRevision_; }
    DetailTab detailTab() const { return detailTab_; }
    ValuesSource valuesSource() const { return valuesSource_; }
    const std::string& searchText() const { return searchText_; }
    const std::vector<std::string>& payloadOrder() const { return payloadOrder_; }
    const std::map<std::string, std::string>& renderedValues() const { return renderedValues_; }
    const std::map<std::string, std::vector<ManifestDoc>>& manifestDocs() const { return manifestDocs_; }
    /// Counts the lists that forgot failed payloads: the detail reloads its revision when it changes.
    std::uint64_t payloadRetries() const { return payloadRetries_; }

    // What the views change; each notifies only on a change.
    /// A different release also clears `selectedRevision`.
    void setSelectedID(std::optional<std::string> id);
    void setSelectedRevision(std::optional<std::int64_t> revision);
    void setDetailTab(DetailTab tab);
    void setValuesSource(ValuesSource source);
    void setSearchText(std::string text);

    // Signals, on the main thread.
    async::Signal<void()> stateChanged;     // state, releases or lastRefresh
    async::Signal<void()> summariesChanged;
    async::Signal<void()> payloadsChanged;
    async::Signal<void()> selectionChanged; // selectedID or selectedRevision
    async::Signal<void()> detailTabChanged;
    async::Signal<void()> valuesSourceChanged;
    async::Signal<void()> searchTextChanged;

private:
    struct ListStamp {
        std::string key;
        std::uint64_t generation = 0;
    };
    static boost::asio::awaitable<void> list(std::weak_ptr<HelmModel> owner);
    static boost::asio::awaitable<void> load(std::weak_ptr<HelmModel> owner, HelmRevision revision);
    static boost::asio::awaitable<void> prefetchSummaries(std::weak_ptr<HelmModel> owner, client::DynamicClient client);
    /// Whether a run stamped so may land now.
    bool isCurrent(const ListStamp& stamp) const;
    void forgetFailedPayloads();
    void setState(LoadState state);

    std::shared_ptr<ClusterSession> session_;
    LoadState state_;
    std::vector<HelmRelease> releases_;
    std::optional<kube::Timestamp> lastRefresh_;
    std::map<std::string, ChartSummary> summaries_;
    std::optional<std::string> selectedID_;
    std::optional<std::int64_t> selectedRevision_;
    DetailTab detailTab_ = DetailTab::overview;
    ValuesSource valuesSource_ = ValuesSource::supplied;
    std::string searchText_;
    std::map<std::string, PayloadState> payloads_;
    std::vector<std::string> payloadOrder_;
    std::map<std::string, std::string> renderedValues_;
    std::map<std::string, std::vector<ManifestDoc>> manifestDocs_;
    std::uint64_t startedLists_ = 0;
    std::uint64_t landedList_ = 0;
    std::uint64_t payloadRetries_ = 0;
    async::OwnedTasks tasks_; // last: cancelled first
};

std::string_view rawValue(HelmModel::DetailTab tab);
std::string_view rawValue(HelmModel::ValuesSource source);
/// Exactly one of the three raw values; any other text is no tab.
std::optional<HelmModel::DetailTab> detailTabFromRaw(std::string_view raw);
inline constexpr HelmModel::DetailTab allDetailTabs[] = {HelmModel::DetailTab::overview, HelmModel::DetailTab::values,
                                                         HelmModel::DetailTab::manifest};
inline constexpr HelmModel::ValuesSource allValuesSources[] = {HelmModel::ValuesSource::supplied,
                                                               HelmModel::ValuesSource::defaults};

/// Helm's status words on the shared health scale, compared exactly.
components::StatusSeverity helmStatusSeverity(std::string_view status);

} // namespace dorvane::helm
