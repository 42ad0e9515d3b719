// Tells its owner that the kubeconfig file changed, across in-place writes, deletes and renames.
#pragma once

#include "Platform/async/OwnedTasks.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace dorvane {

/// Watches one file with inotify on the main executor. Bursts of events become one `onChange`,
/// 0.3 s after the first event; after a delete, a rename or a replaced symlink target it re-arms
/// on whatever the path names 0.5 s later (retrying every 0.5 s while the file is missing) and
/// reports one more change once armed. It never reads the file. Main thread only.
///
/// The owner cancels the watcher before releasing it; pending work holds the watcher weakly.
class KubeConfigWatcher final : public std::enable_shared_from_this<KubeConfigWatcher> {
public:
    using Duration = std::chrono::steady_clock::duration;
    /// How the watcher waits. Cancelling the waiting task must end the wait; a wait that ends with
    /// an error counts as finished.
    using SleepFunction = std::function<boost::asio::awaitable<void>(Duration)>;

    /// Test seams; empty members take the defaults.
    struct Seams {
        SleepFunction sleep; // default: a timer on the I/O executor
        // Where the inotify descriptor (and the default timer) live; their completions run on the
        // main executor. Default: the process-wide event-loop group, since the application's main
        // executor runs no I/O of its own.
        boost::asio::any_io_executor io;
    };

    static constexpr Duration debounceDelay = std::chrono::milliseconds(300);
    static constexpr Duration rearmDelay = std::chrono::milliseconds(500);

    /// Watches nothing until `arm`. Tasks run on the installed main executor.
    static std::shared_ptr<KubeConfigWatcher> create(std::filesystem::path path, std::function<void()> onChange,
                                                     Seams seams = {});
    ~KubeConfigWatcher();
    KubeConfigWatcher(const KubeConfigWatcher&) = delete;
    KubeConfigWatcher& operator=(const KubeConfigWatcher&) = delete;

    /// Starts watching the file; when it cannot be watched now, retries after the re-arm delay.
    void arm();
    /// Stops everything: the pending callback, a pending retry, the watch, and events already queued.
    void cancel();

    const std::filesystem::path& path() const { return path_; }
    bool isArmed() const { return source_ != nullptr; }

private:
    struct Source;
    struct PassKey {};

public:
    KubeConfigWatcher(PassKey, std::filesystem::path path, std::function<void()> onChange, Seams seams);

private:
    void startReading(const std::shared_ptr<Source>& source, std::int64_t generation);
    void handleEvent(std::int64_t generation, bool pathReplaced);
    void scheduleNotify();
    void scheduleRearm();
    void closeSource();

    using TaskSlot = std::optional<async::OwnedTasks::TaskId> KubeConfigWatcher::*;
    // Waits `delay`; then, unless cancelled or gone, clears `slot` (the task's own) and runs `step`.
    static boost::asio::awaitable<void> later(std::weak_ptr<KubeConfigWatcher> watcher, SleepFunction sleep,
                                              Duration delay, TaskSlot slot, void (*step)(KubeConfigWatcher&));

    std::filesystem::path path_;
    std::function<void()> onChange_;
    boost::asio::any_io_executor io_;
    SleepFunction sleep_;
    std::shared_ptr<Source> source_;
    std::optional<async::OwnedTasks::TaskId> debounceTask_;
    std::optional<async::OwnedTasks::TaskId> rearmTask_;
    std::int64_t generation_ = 0;
    bool needsNotifyOnRearm_ = false;
    bool reportedWatchFailure_ = false;
    async::OwnedTasks tasks_; // last: cancels the tasks before the rest goes
};

} // namespace dorvane
