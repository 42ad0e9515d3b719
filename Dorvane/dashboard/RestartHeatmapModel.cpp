/*
 * Spreads the container restarts of a namespace's pods over the cells of a two-hour window. A
 * successful poll moves the window's end and hands the pod list to the session's restart history;
 * rows() reads that history back, so this model keeps no restarts of its own. The static helpers
 * turn the rows into titles, cell styles and texts. Listeners are notified both by the history's
 * signal and by the poll itself, so the model's fields have to be current before the history is
 * written.
 */
#include "Dorvane/dashboard/RestartHeatmapModel.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/dashboard/DashboardTaskID.h"
#include "Dorvane/session/ClusterSession.h"

#include <algorithm>
#include <cmath>

namespace dorvane::dashboard {
namespace {

// Converts to the resolution of kube::Timestamp, which the age formatter is given; anything finer
// is truncated.
kube::Timestamp timestamp(RestartHeatmapModel::Time time)
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(time);
}

} // namespace

// The session is copied into session_ because the parameter is moved into poll_ later. Members are
// initialised in declaration order, so clock_ is ready when now_ calls it, and session_ when the
// history is connected.
RestartHeatmapModel::RestartHeatmapModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                         DashboardPoll::SleepFunction sleep, Clock clock)
    : session_(session), namespaceName_(namespaceName),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })), now_(clock_()),
      historyConnection_(session_->restartHistory().changed.connect([this] { changed(); })),
      poll_(
          std::move(session), std::string(DashboardTaskPrefix::restarts), namespaceName,
          [this] {
              // The history and the window stay: only what this task has seen starts again.
              polled_ = false;
              lastFetchFailed_ = false;
              changed();
          },
          [this, namespaceName](client::DynamicClient client) { return fetch(std::move(client), namespaceName, anchor_.handle()); },
          std::move(sleep))
{
}

RestartHeatmapModel::~RestartHeatmapModel() = default;

boost::asio::awaitable<DashboardPoll::Apply> RestartHeatmapModel::fetch(client::DynamicClient client,
                                                                        std::string namespaceName,
                                                                        async::WeakOwner<RestartHeatmapModel> owner)
{
    auto pods = co_await fetchNamespaced<RestartPodsList>(std::move(client), std::move(namespaceName), "pods");
    co_return [owner, pods = std::move(pods)] {
        auto model = owner.lock();
        if (!model)
            return;
        // A failed poll sets only the flag. The window's end and polled_ keep their values, so the
        // grid still shows what the history held for the last good window.
        if (!pods) {
            model->lastFetchFailed_ = true;
            model->changed();
            return;
        }
        // The clock is read once, so the window's end and the time handed to the history are the
        // same instant.
        const Time now = model->clock_();
        model->now_ = now;
        model->polled_ = true;
        model->lastFetchFailed_ = false;
        // Recording notifies through the history, which redraws the card with the state set above.
        model->session_->restartHistory().record(model->namespaceName_, pods->items, now);
        // This signal does not rely on the history's own: the moved window and the cleared failure
        // flag are announced in any case.
        model->changed();
    };
}

std::vector<RestartHeatmapModel::Row> RestartHeatmapModel::rows() const
{
    // The window ends at the last successful poll, not at the present moment, so the cells do not
    // shift between polls.
    const Time windowStart = now_ - window;
    std::vector<Row> rows;
    for (const auto& pod : session_->restartHistory().restarts(namespaceName_, windowStart))
        rows.push_back(makeRow(pod, windowStart));
    sortRows(rows);
    return rows;
}

std::string RestartHeatmapModel::emptyText() const
{
    return polled_ ? "No restarts in the last 2 hours." : "Watching for restarts\u2026";
}

void RestartHeatmapModel::open(const std::string& podName) const
{
    session_->openObject("pods", namespaceName_, std::nullopt, podName);
}

RestartHeatmapModel::Row RestartHeatmapModel::makeRow(const PodRestarts& pod, Time windowStart)
{
    Row row{pod, {}};
    for (const Time date : pod.dates) {
        // Seconds since the window's start divided by 300: a restart 10 minutes in gives 600 / 300
        // = 2, so cell 2. One exactly at the end gives 7200 / 300 = 24, which is clamped to 23.
        // One before the start goes to cell 0. Clamping comes before the conversion to an index,
        // since a negative or too large value would write outside the array.
        const double offset = std::chrono::duration<double>(date - windowStart).count() / double(cellLength.count());
        // Truncated toward zero, then clamped: a restart at or after the window's end is in the last cell.
        const double index = std::clamp(std::trunc(offset), 0.0, double(cellCount - 1));
        ++row.buckets[static_cast<std::size_t>(index)];
    }
    return row;
}

void RestartHeatmapModel::sortRows(std::vector<Row>& rows)
{
    // The number of dates equals the sum of a row's cells, because makeRow puts each date in
    // exactly one cell. The name breaks ties, so pods with equal counts do not depend on the
    // history's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.pod.dates.size() != b.pod.dates.size())
            return a.pod.dates.size() > b.pod.dates.size();
        return a.pod.name < b.pod.name;
    });
}

std::string RestartHeatmapModel::title(const std::vector<Row>& rows)
{
    std::int64_t total = 0;
    for (const auto& row : rows)
        for (const auto count : row.buckets)
            total += count;
    return total < 1 ? "Restarts" : "Restarts \u00b7 " + std::to_string(total);
}

std::int64_t RestartHeatmapModel::maxCount(const std::vector<Row>& rows)
{
    std::int64_t largest = 0;
    for (const auto& row : rows)
        for (const auto count : row.buckets)
            largest = std::max(largest, count);
    // The 1 covers only an empty list. Rows whose cells are all zero give 0, which cellStyle
    // raises to 1 before it divides.
    return rows.empty() ? 1 : largest;
}

RestartHeatmapModel::CellStyle RestartHeatmapModel::cellStyle(std::int64_t count, std::int64_t maxCount)
{
    if (count < 1)
        return {true, 0.6};
    // Maps the share of the largest cell onto 0.3 to 0.9. With a largest cell of 4, a count of 1
    // gives 0.25 * 0.6 + 0.3 = 0.45 and a count of 4 gives 0.9, so even a single restart stays
    // above 0.3.
    return {false, double(count) / double(std::max<std::int64_t>(maxCount, 1)) * 0.6 + 0.3};
}

std::string RestartHeatmapModel::cellHelp(Time windowStart, std::size_t index, std::int64_t count,
                                          const std::function<std::string(Time)>& shortTime)
{
    // Cell 2 starts 2 * 300 s, or 10 minutes, after the window's start; its end is the start of
    // cell 3.
    const Time start = windowStart + cellLength * static_cast<std::int64_t>(index);
    std::string text = shortTime(start) + "\u2013" + shortTime(start + cellLength);
    if (count == 0)
        return text + ": no restarts";
    if (count == 1)
        return text + ": 1 restart";
    return text + ": " + std::to_string(count) + " restarts";
}

std::string RestartHeatmapModel::rowAccessibilityLabel(const std::string& name, const std::vector<Time>& dates, Time now)
{
    std::string label = name + ": " + (dates.size() == 1 ? std::string("1 restart") : std::to_string(dates.size()) + " restarts") +
                        " in the last 2 hours";
    // Dereferencing the result of max_element needs at least one date. The search makes no
    // assumption about the order of the dates.
    if (!dates.empty()) {
        const Time latest = *std::max_element(dates.begin(), dates.end());
        label += ", most recent " + components::formatAge(timestamp(latest), timestamp(now)) + " ago";
    }
    return label;
}

std::string RestartHeatmapModel::moreText(std::size_t rowCount)
{
    // With 11 rows and a limit of 8 the text counts 3 more. Returning early also keeps the
    // unsigned subtraction from wrapping.
    if (rowCount <= maxRows)
        return {};
    return "and " + std::to_string(rowCount - maxRows) + " more pods with restarts";
}

} // namespace dorvane::dashboard
