// The restart heat map of a namespace: per pod, its container restarts of the last two hours in
// 5-minute cells. Its poll feeds the session's restart history every 15 s with the namespace's pod
// list; the grid reads that history back, so it survives failed polls and task restarts.
#pragma once

#include "Dorvane/dashboard/DashboardPoll.h"
#include "Dorvane/stores/RestartHistoryStore.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {

/// Main thread only.
class RestartHeatmapModel {
public:
    using Time = RestartHistoryStore::Time;
    using Clock = std::function<Time()>;
    using PodRestarts = RestartHistoryStore::PodRestarts;

    static constexpr std::chrono::seconds window{7200};
    static constexpr std::chrono::seconds cellLength{300};
    static constexpr std::size_t cellCount = 24;
    static constexpr std::size_t maxRows = 8;

    struct Row {
        PodRestarts pod;
        std::array<std::int64_t, cellCount> buckets{}; // index 0 the oldest cell
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// How a cell is filled: the quiet empty fill, or the primary colour at `opacity`.
    struct CellStyle {
        bool empty = true;
        double opacity = 0.6;
        friend bool operator==(const CellStyle&, const CellStyle&) = default;
    };

    /// `clock` is a test seam; empty means the system clock.
    RestartHeatmapModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                        DashboardPoll::SleepFunction sleep = {}, Clock clock = {});
    ~RestartHeatmapModel();
    RestartHeatmapModel(const RestartHeatmapModel&) = delete;
    RestartHeatmapModel& operator=(const RestartHeatmapModel&) = delete;

    /// The end of the window: the card's creation, then the time of the last successful poll.
    Time now() const { return now_; }
    bool polled() const { return polled_; }
    bool lastFetchFailed() const { return lastFetchFailed_; }
    const std::optional<std::string>& taskKey() const { return poll_.taskKey(); }
    /// Off screen the card polls nothing.
    void setActive(bool active) { poll_.setActive(active); }

    /// Every pod of the namespace with restarts in the window, sorted (not only the eight shown).
    std::vector<Row> rows() const;
    /// "Watching for restarts…" before the first poll, then "No restarts in the last 2 hours.".
    std::string emptyText() const;
    void open(const std::string& podName) const;

    static Row makeRow(const PodRestarts& pod, Time windowStart);
    /// Most restarts first, then by name; the sort is stable.
    static void sortRows(std::vector<Row>& rows);
    /// "Restarts", or "Restarts · <total>" counting every row.
    static std::string title(const std::vector<Row>& rows);
    /// The largest cell over every row; 1 without any.
    static std::int64_t maxCount(const std::vector<Row>& rows);
    static CellStyle cellStyle(std::int64_t count, std::int64_t maxCount);
    /// "<start>–<end>: 2 restarts", the times written by `shortTime`.
    static std::string cellHelp(Time windowStart, std::size_t index, std::int64_t count,
                                const std::function<std::string(Time)>& shortTime);
    /// "web-1: 1 restart in the last 2 hours, most recent 10m ago".
    static std::string rowAccessibilityLabel(const std::string& name, const std::vector<Time>& dates, Time now);
    /// "and <n> more pods with restarts" beyond the eighth row; empty up to eight.
    static std::string moreText(std::size_t rowCount);

    static constexpr const char* failureText = "The last poll failed \u2014 recent restarts may be missing.";
    static constexpr const char* footnote =
        "5-minute cells, darker means more restarts. Session-local: what this session observed, seeded with each "
        "container's most recent restart.";

    async::Signal<void()> changed;

private:
    static boost::asio::awaitable<DashboardPoll::Apply> fetch(client::DynamicClient client, std::string namespaceName,
                                                              async::WeakOwner<RestartHeatmapModel> owner);

    std::shared_ptr<ClusterSession> session_;
    std::string namespaceName_;
    Clock clock_;
    Time now_;
    bool polled_ = false;
    bool lastFetchFailed_ = false;
    boost::signals2::scoped_connection historyConnection_;
    async::OwnerAnchor<RestartHeatmapModel> anchor_{*this};
    DashboardPoll poll_; // last: starts once the state above exists, cancelled first
};

} // namespace dorvane::dashboard
