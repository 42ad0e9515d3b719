// Writes the latest of a stream of file contents atomically, on a thread of its own, so that the
// thread that changes the contents never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dorvane {

/// Contents handed over while a write runs replace each other: only the newest is written next.
/// Every write is atomic (see writeFileAtomically); through a symbolic link its target is replaced.
class CoalescingFileWriter {
public:
    /// Told, on the writer's thread, how each write ended: the failure's text, or none.
    using Outcome = std::function<void(const std::optional<std::string>& failure)>;

    CoalescingFileWriter(std::filesystem::path file, Outcome outcome);
    /// Writes what is still pending, then ends the thread.
    ~CoalescingFileWriter();
    CoalescingFileWriter(const CoalescingFileWriter&) = delete;
    CoalescingFileWriter& operator=(const CoalescingFileWriter&) = delete;

    /// Never blocks on the disk.
    void submit(std::string contents);
    /// Waits until everything submitted so far is on disk (or has failed).
    void flush();
    /// Why the last finished write failed; none after a successful one.
    std::optional<std::string> lastFailure() const;

private:
    void run();
    void write(const std::string& contents);

    const std::filesystem::path file_;
    const Outcome outcome_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> pending_;
    std::uint64_t submitted_ = 0; // how many contents were handed over
    std::uint64_t settled_ = 0;   // how many of them are written or replaced by a newer one
    std::optional<std::string> lastFailure_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is set up
};

} // namespace dorvane
