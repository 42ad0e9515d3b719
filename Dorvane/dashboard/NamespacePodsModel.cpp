/*
 * Sorts a namespace's pods into health steps and derives a card's state, legend rows and spoken
 * text from the counts. A poll fetches the pod list, which is reduced to a tally while it is
 * decoded; the closure that the fetch returns then stores the tally or the failure and signals the
 * change. What to display is worked out on demand from the counts and the failure flag, so both
 * are set before each signal.
 */
#include "Dorvane/dashboard/NamespacePodsModel.h"

#include "Dorvane/dashboard/DashboardTaskID.h"


#include <array>
#include <cctype>

namespace dorvane::dashboard {
namespace {

struct BucketRow {
    StatusSeverity severity;
    const char* label;
};

// The row order here is the legend's order, because bucketsOf walks this table and not the map. A
// severity without a row would be dropped from the legend, and from any total taken over those
// buckets.
constexpr std::array<BucketRow, 7> bucketTable{{
    {StatusSeverity::ok, "Running"},
    {StatusSeverity::warning, "Not ready"},
    {StatusSeverity::progressing, "Pending"},
    {StatusSeverity::error, "Failed"},
    {StatusSeverity::terminating, "Terminating"},
    {StatusSeverity::inactive, "Completed"},
    {StatusSeverity::unknown, "Unknown"},
}};

std::string lowercase(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

NamespacePodsModel::NamespacePodsModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                       DashboardPoll::SleepFunction sleep)
    : poll_(
          std::move(session), std::string(DashboardTaskPrefix::pods), namespaceName,
          [this] {
              // Both fields go back to their start values so that display() returns counting. With
              // the counts gone, a leftover failure flag would make it report failed instead.
              counts_.reset();
              lastFetchFailed_ = false;
              changed();
          },
          [this, namespaceName](client::DynamicClient client) { return fetch(std::move(client), namespaceName, anchor_.handle()); },
          std::move(sleep))
{
}

// A static coroutine with by-value parameters: its frame owns what it uses across the suspension,
// and the model is reached only through the weak owner in the returned closure.
boost::asio::awaitable<DashboardPoll::Apply> NamespacePodsModel::fetch(client::DynamicClient client,
                                                                       std::string namespaceName,
                                                                       async::WeakOwner<NamespacePodsModel> owner)
{
    auto tally = co_await fetchNamespaced<Tally>(std::move(client), std::move(namespaceName), "pods");
    co_return [owner, tally = std::move(tally)] {
        // The model may be gone by the time the result is applied; the result is then dropped.
        auto model = owner.lock();
        if (!model)
            return;
        // A failed fetch also discards the counts of an earlier success, so the card shows the
        // failure and not old numbers.
        model->lastFetchFailed_ = !tally;
        model->counts_ = tally ? std::optional(tally->counts) : std::nullopt;
        model->changed();
    };
}

NamespacePodsModel::Display NamespacePodsModel::display() const
{
    if (!counts_)
        return lastFetchFailed_ ? Display::failed : Display::counting;
    // A successful list without pods gives an empty map, which is a different state from having no
    // counts at all.
    return bucketsOf(*counts_).empty() ? Display::empty : Display::chart;
}

std::string NamespacePodsModel::displayText() const
{
    switch (display()) {
    case Display::counting:
        return "Counting pods\u2026";
    case Display::failed:
        return "Couldn't list this namespace's pods \u2014 the last fetch failed.";
    case Display::empty:
        return "No pods in this namespace.";
    case Display::chart:
        break;
    }
    return {};
}

StatusSeverity NamespacePodsModel::bucket(const NamespacePodsList::Item& pod)
{
    // Deletion is tested before the phase: a pod that is still "Running" but has a deletion
    // timestamp counts as terminating, not as ok.
    if (pod.metadata && pod.metadata->deletionTimestamp)
        return StatusSeverity::terminating;
    if (!pod.status || !pod.status->phase)
        return StatusSeverity::unknown;
    const std::string& phase = *pod.status->phase;
    if (phase == "Succeeded")
        return StatusSeverity::inactive;
    if (phase == "Failed")
        return StatusSeverity::error;
    if (phase == "Pending")
        return StatusSeverity::progressing;
    if (phase != "Running")
        return StatusSeverity::unknown;
    // The first "Ready" condition decides. A status of "False" or "Unknown" gives warning, and so
    // does a running pod that has no such condition or no conditions at all.
    if (pod.status->conditions)
        for (const auto& condition : *pod.status->conditions)
            if (condition.type == "Ready")
                return condition.status == "True" ? StatusSeverity::ok : StatusSeverity::warning;
    return StatusSeverity::warning;
}

NamespacePodsModel::Counts NamespacePodsModel::tally(const NamespacePodsList& list)
{
    Counts counts;
    // Indexing the map creates a missing step at 0, so its first pod brings it to 1 and steps
    // without pods get no entry.
    for (const auto& pod : list.items)
        ++counts[bucket(pod)];
    return counts;
}

std::vector<NamespacePodsModel::Bucket> NamespacePodsModel::bucketsOf(const Counts& counts)
{
    std::vector<Bucket> buckets;
    for (const auto& row : bucketTable) {
        const auto found = counts.find(row.severity);
        if (found != counts.end() && found->second > 0)
            buckets.push_back({row.severity, row.label, found->second});
    }
    return buckets;
}

std::int64_t NamespacePodsModel::total(const std::vector<Bucket>& buckets)
{
    std::int64_t sum = 0;
    for (const auto& bucket : buckets)
        sum += bucket.count;
    return sum;
}

std::string NamespacePodsModel::spokenSummary(const std::vector<Bucket>& buckets)
{
    std::string text = std::to_string(total(buckets)) + " pods: ";
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(buckets[i].count) + " " + lowercase(buckets[i].label);
    }
    return text;
}

} // namespace dorvane::dashboard
