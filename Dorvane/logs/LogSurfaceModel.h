// The state of one pod log viewer and the rules over it: the container choice and reading options,
// the stream key whose every change restarts the capture, the status strip's inputs, find, the
// labels of the controls and the export file name. The widgets draw it and call it.
//
// Main thread only. The view feeds it the session's client and context and the pod's description;
// while it is visible it runs one streaming task for the current stream key.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/logs/BufferedLogLine.h"
#include "Dorvane/logs/LogBufferModel.h"
#include "Dorvane/logs/LogExportModel.h"
#include "Dorvane/logs/LogExportSnapshot.h"
#include "Dorvane/logs/LogReadingStatus.h"
#include "Dorvane/logs/LogSource.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::logs {

class LogSurfaceModel : public std::enable_shared_from_this<LogSurfaceModel> {
public:
    /// The container choice that stands for all containers of the pod.
    static constexpr std::string_view allContainers = "__all__";

    enum class SinceWindow : std::int64_t { all = 0, m5 = 300, m15 = 900, h1 = 3600, h6 = 21600, h24 = 86400 };
    static const std::vector<SinceWindow>& sinceWindows();
    static std::optional<SinceWindow> sinceWindow(std::int64_t seconds);
    /// "All time", "Last 5 minutes", ...
    static std::string sinceTitle(SinceWindow window);

    struct StreamKey {
        LogSource source;
        bool paused = false;
        std::int64_t generation = 0;
        bool operator==(const StreamKey&) const = default;
    };

    struct PickerEntry {
        std::string title;
        std::string value;
        bool dividerAfter = false;
    };

    /// On the main executor.
    static std::shared_ptr<LogSurfaceModel> create(std::string podName, std::string namespaceName,
                                                   std::vector<std::string> containerNames,
                                                   LogExportModel::Writer writer = LogExportModel::atomicFileWriter());
    ~LogSurfaceModel();
    LogSurfaceModel(const LogSurfaceModel&) = delete;
    LogSurfaceModel& operator=(const LogSurfaceModel&) = delete;

    // What the view gives it.
    void setClient(std::optional<client::DynamicClient> client);
    void setContext(std::string context);
    /// Another pod: leaves previous-instance mode.
    void setPod(std::string podName, std::string namespaceName);
    void setContainerNames(std::vector<std::string> containerNames);
    /// Streaming runs only while visible.
    void setVisible(bool visible);

    // The user's choices.
    void setContainer(std::string container);
    void setPaused(bool paused);
    void setPrevious(bool previous);
    void setTimestamps(bool timestamps);
    void setSince(SinceWindow since);
    void setWrap(bool wrap);
    void setHighlight(bool highlight);
    /// Unpauses when paused; else restarts with a fresh tail. Never both.
    void reloadLatestTail();
    void jumpToLatest();
    void startFind();
    void closeFind();
    void stepMatch(bool backward);
    /// An edit of the find field: sets the query, selects the first match when none is, reveals it.
    void editFindQuery(std::string query);
    void showFullLine(const BufferedLogLine& line);
    void closeFullLine();
    /// Follow toggled off by the user, or the list scrolled away from the bottom.
    void stopFollowing();
    void clearBuffer();

    LogSource currentSource() const;
    StreamKey streamKey() const;
    LogReadingStatus readingStatus() const;
    const std::deque<BufferedLogLine>& retainedLines() const;
    LogExportSnapshot retainedSnapshot() const;
    /// "<pod>_<container or all>_<yyyyMMdd-HHmmss>.log" in local time, or "<pod>_<stamp>.log".
    std::string exportFileName(std::chrono::system_clock::time_point now) const;
    std::vector<PickerEntry> pickerEntries() const;

    // Control labels.
    std::string sinceLabel() const;      // "Since", or "5m", "15m", "1h", "6h", "24h"
    std::string pauseTitle() const;      // "Pause" / "Reload latest tail"
    std::string pauseSymbol() const;
    std::string pauseHelp() const;
    bool pauseEnabled() const { return !previous_; }
    std::string optionsTitle() const;    // "Log options" / "Log options · previous instance"
    bool canExport() const;              // retained lines and no save under way
    bool canCopy() const { return !retainedLines().empty(); }
    std::optional<std::string> saveFailureText() const;

    const std::string& podName() const { return podName_; }
    const std::string& namespaceName() const { return namespace_; }
    const std::vector<std::string>& containerNames() const { return containerNames_; }
    const std::string& container() const { return container_; }
    bool paused() const { return paused_; }
    bool previous() const { return previous_; }
    bool timestamps() const { return timestamps_; }
    SinceWindow since() const { return since_; }
    bool wrap() const { return wrap_; }
    bool highlight() const { return highlight_; }
    std::int64_t generation() const { return generation_; }
    bool finding() const { return finding_; }
    const std::optional<BufferedLogLine>& inspecting() const { return inspecting_; }
    const std::shared_ptr<LogBufferModel>& buffer() const { return buffer_; }
    const std::shared_ptr<LogExportModel>& exporter() const { return exporter_; }
    /// Streaming tasks started so far (one per key change while visible).
    std::int64_t streamRuns() const { return streamRuns_; }

    /// After any surface state changed.
    async::Signal<void()> changed;
    /// Reveal the selected match in the centre of the list.
    async::Signal<void()> revealMatch;
    /// Reveal the newest line at the bottom of the list.
    async::Signal<void()> revealLatest;
    /// Give the find field the keyboard focus.
    async::Signal<void()> focusFind;

private:
    LogSurfaceModel(std::string podName, std::string namespaceName, std::vector<std::string> containerNames,
                    LogExportModel::Writer writer);
    void normalizeContainerChoice();
    /// Restarts streaming when the key differs from the running one.
    void restartIfNeeded();
    void update();

    std::optional<client::DynamicClient> client_;
    std::string context_;
    std::string podName_;
    std::string namespace_;
    std::vector<std::string> containerNames_;
    bool visible_ = false;

    std::shared_ptr<LogBufferModel> buffer_;
    std::shared_ptr<LogExportModel> exporter_;
    std::optional<BufferedLogLine> inspecting_;
    std::string container_;
    bool paused_ = false;
    bool wrap_ = true;
    bool highlight_ = true;
    bool previous_ = false;
    bool timestamps_ = false;
    SinceWindow since_ = SinceWindow::all;
    std::int64_t generation_ = 0;
    bool finding_ = false;

    std::optional<StreamKey> runningKey_;
    std::optional<async::OwnedTasks::TaskId> streamTask_;
    std::int64_t streamRuns_ = 0;
    std::vector<boost::signals2::scoped_connection> connections_;
    async::OwnedTasks tasks_; // last
};

} // namespace dorvane::logs
