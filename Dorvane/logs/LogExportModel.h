// The save-to-file state of one log viewer: writes a snapshot atomically, off the main thread, and
// keeps a failed snapshot and its location so that Retry writes exactly the same text again.
#pragma once

#include "Dorvane/logs/LogExportSnapshot.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace dorvane::logs {

class LogExportModel : public std::enable_shared_from_this<LogExportModel> {
public:
    /// Writes the text to the location; throws with a sentence the user can read.
    using Writer = std::function<boost::asio::awaitable<void>(std::string text, std::filesystem::path location)>;

    /// A temporary file beside the location, flushed and renamed over it (mode 0600), on a thread
    /// of its own, so a failed save never leaves a partial file and a large one never stalls the UI.
    static Writer atomicFileWriter();

    /// On the main executor.
    static std::shared_ptr<LogExportModel> create(Writer writer = atomicFileWriter());

    /// Starts a save unless one is under way (then nothing changes).
    void save(LogExportSnapshot snapshot, std::filesystem::path location);
    /// Saves the failed snapshot to its location again; nothing without one.
    void retry();

    const std::optional<std::string>& error() const { return error_; }
    bool saving() const { return saving_; }
    const std::string& fileName() const { return fileName_; }
    const std::optional<std::pair<LogExportSnapshot, std::filesystem::path>>& failed() const { return failed_; }

    async::Signal<void()> changed;

private:
    explicit LogExportModel(Writer writer);
    static boost::asio::awaitable<void> write(async::WeakOwner<LogExportModel> model, LogExportSnapshot snapshot,
                                              std::filesystem::path location);

    Writer writer_;
    std::optional<std::string> error_;
    bool saving_ = false;
    std::string fileName_;
    std::optional<std::pair<LogExportSnapshot, std::filesystem::path>> failed_;
    async::OwnedTasks tasks_; // last
};

} // namespace dorvane::logs
