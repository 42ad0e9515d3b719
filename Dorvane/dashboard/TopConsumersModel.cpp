/*
 * Lists a namespace's heaviest pods by CPU and memory from the samples in the session's metrics
 * store. Polling is started and stopped in follow() alone, which the constructor, setActive() and
 * the session's signals call; it derives a key from the current state and acts only when that key
 * has changed. Rows are read from the store on request and not cached, so a signal is enough to
 * refresh them. The static functions select one namespace's samples, then rank and shorten the
 * list.
 */
#include "Dorvane/dashboard/TopConsumersModel.h"

#include "Dorvane/components/UsageText.h"
#include "Dorvane/dashboard/DashboardTaskID.h"
#include "Dorvane/session/ClusterSession.h"

#include <algorithm>

namespace dorvane::dashboard {

TopConsumersModel::TopConsumersModel(std::shared_ptr<ClusterSession> session, std::string namespaceName)
    : session_(std::move(session)), namespaceName_(std::move(namespaceName))
{
    // Availability affects both the poll and whether the card is visible, so the poll is brought
    // up to date before listeners are told.
    connections_.emplace_back(session_->metrics().availableChanged.connect([this] {
        follow();
        changed();
    }));
    // New samples change the rows but not the conditions for polling, so follow() is not needed
    // here.
    connections_.emplace_back(session_->metrics().podSamplesChanged.connect([this] { changed(); }));
    connections_.emplace_back(session_->dynamicClientChanged.connect([this] { follow(); }));
    connections_.emplace_back(session_->watchMultiplexer().generationChanged.connect([this] { follow(); }));
    // The signals report later changes only; the state at construction has to be picked up here.
    follow();
}

TopConsumersModel::~TopConsumersModel() = default;

bool TopConsumersModel::visible() const { return session_->metrics().available() == true; }

// No task while the card is not shown; otherwise the store's own loop, which keeps the namespace's
// samples fresh. Nothing is cleared at a start: the samples the store holds stay until replaced.
void TopConsumersModel::follow()
{
    std::optional<std::string> key;
    if (active_ && visible())
        key = dashboardTaskID(DashboardTaskPrefix::topConsumers, namespaceName_, *session_);
    // With an unchanged key the running loop is left alone, so repeated signals do not start it
    // over.
    if (!poll_.changes(key))
        return;
    std::optional<boost::asio::awaitable<void>> next;
    // An inactive or hidden card has no key, so next stays empty and restart() is given no loop to
    // run. The same holds while the session has no client.
    if (key && session_->dynamicClient())
        next = session_->metrics().pollPods(namespaceName_, *session_->dynamicClient());
    poll_.restart(std::move(key), std::move(next), "top consumers");
}

void TopConsumersModel::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    follow();
}

std::vector<TopConsumersModel::Row> TopConsumersModel::rows() const
{
    return rowsOf(namespaceName_, session_->metrics().podSamples());
}

void TopConsumersModel::open(const std::string& podName) const
{
    session_->openObject("pods", namespaceName_, std::nullopt, podName);
}

std::vector<TopConsumersModel::Row> TopConsumersModel::rowsOf(const std::string& namespaceName,
                                                              const MetricsStore::Samples& samples)
{
    // The separator belongs to the prefix: namespace "team-a" must not take the pods of "team-a2".
    const std::string prefix = namespaceName + "/";
    std::vector<Row> rows;
    // Relies on the samples being sorted by key: those with the prefix are adjacent, so the scan
    // starts at the first and stops at the first key without it. For namespace "team-a", the key
    // "team-a/web-1" becomes the row "web-1".
    for (auto it = samples.lower_bound(prefix); it != samples.end() && it->first.starts_with(prefix); ++it)
        rows.push_back({it->first.substr(prefix.size()), it->second});
    return rows;
}

// Takes the rows by value, so sorting and cutting leave the caller's list intact and the same list
// can be ranked by memory as well.
std::vector<TopConsumersModel::Row> TopConsumersModel::topByCPU(std::vector<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.sample.cpuNanocores > b.sample.cpuNanocores; });
    // The minimum stops resize from padding a shorter list: two pods stay two rows instead of
    // gaining a blank third.
    rows.resize(std::min(rows.size(), listLength));
    return rows;
}

std::vector<TopConsumersModel::Row> TopConsumersModel::topByMemory(std::vector<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.sample.memoryBytes > b.sample.memoryBytes; });
    // As for CPU, the list is only ever shortened here, never filled up with blank rows.
    rows.resize(std::min(rows.size(), listLength));
    return rows;
}

std::string TopConsumersModel::cpuText(const Row& row) { return components::UsageText::millicores(row.sample.cpuNanocores); }

std::string TopConsumersModel::memoryText(const Row& row) { return components::UsageText::mebibytes(row.sample.memoryBytes); }

} // namespace dorvane::dashboard
