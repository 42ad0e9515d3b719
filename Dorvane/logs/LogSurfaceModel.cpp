/*
 * Holds the choices behind a pod log viewer and turns them into at most one current streaming
 * task. Most setters return early on an unchanged value; those that affect the capture then go
 * through update, which compares the new stream key with the running one, restarts if they differ
 * and emits changed. Display settings such as wrap and highlight skip that comparison and only
 * emit. Reading goes the other way: currentSource describes the wanted capture, and the buffer is
 * asked for the lines of exactly that source. Find and scrolling work on the buffer and then
 * signal the view to reveal or focus something.
 */
#include "Dorvane/logs/LogSurfaceModel.h"

#include "Dorvane/logs/LogStreams.h"
#include "Platform/async/MainExecutor.h"

#include <algorithm>
#include <ctime>

namespace dorvane::logs {

namespace {

// Names in a proposed file name come from the server: keep them from naming another folder.
std::string fileNamePart(std::string text)
{
    for (char& c : text)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    // A leading dot would make a hidden file or a relative folder name: ".app" becomes "_app" and
    // ".." becomes "_.".
    if (!text.empty() && text.front() == '.')
        text.front() = '_';
    return text;
}

} // namespace

const std::vector<LogSurfaceModel::SinceWindow>& LogSurfaceModel::sinceWindows()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. sinceWindow searches this list, so a window missing here cannot be found by its
    // seconds.
    static const std::vector<SinceWindow> all{SinceWindow::all, SinceWindow::m5, SinceWindow::m15,
                                              SinceWindow::h1, SinceWindow::h6, SinceWindow::h24};
    return all;
}

std::optional<LogSurfaceModel::SinceWindow> LogSurfaceModel::sinceWindow(std::int64_t seconds)
{
    // Only exact values match: 900 gives m15, while 901 gives nothing.
    for (auto window : sinceWindows())
        if (static_cast<std::int64_t>(window) == seconds)
            return window;
    return std::nullopt;
}

std::string LogSurfaceModel::sinceTitle(SinceWindow window)
{
    switch (window) {
    case SinceWindow::all: return "All time";
    case SinceWindow::m5: return "Last 5 minutes";
    case SinceWindow::m15: return "Last 15 minutes";
    case SinceWindow::h1: return "Last hour";
    case SinceWindow::h6: return "Last 6 hours";
    case SinceWindow::h24: return "Last 24 hours";
    }
    return {};
}

std::shared_ptr<LogSurfaceModel> LogSurfaceModel::create(std::string podName, std::string namespaceName,
                                                         std::vector<std::string> containerNames,
                                                         LogExportModel::Writer writer)
{
    // The constructor is private, which std::make_shared could not reach, so the object is created
    // with new.
    return std::shared_ptr<LogSurfaceModel>(
        new LogSurfaceModel(std::move(podName), std::move(namespaceName), std::move(containerNames), std::move(writer)));
}

LogSurfaceModel::LogSurfaceModel(std::string podName, std::string namespaceName,
                                 std::vector<std::string> containerNames, LogExportModel::Writer writer)
    : podName_(std::move(podName)), namespace_(std::move(namespaceName)), containerNames_(std::move(containerNames)),
      buffer_(LogBufferModel::create()), exporter_(LogExportModel::create(std::move(writer))),
      tasks_(async::mainExecutor())
{
    // The choice starts out empty, so this selects the first container: {"app", "sidecar"} gives
    // "app".
    normalizeContainerChoice();
    connections_.emplace_back(exporter_->changed.connect([this] { changed(); }));
}

LogSurfaceModel::~LogSurfaceModel() = default;

void LogSurfaceModel::update()
{
    // The restart comes first, so a listener on changed already sees the new run in streamRuns.
    restartIfNeeded();
    changed();
}

void LogSurfaceModel::setClient(std::optional<client::DynamicClient> client)
{
    // There is no early return here. The client is part of the stream key, and the comparison in
    // restartIfNeeded decides whether a new run is needed.
    client_ = std::move(client);
    update();
}

void LogSurfaceModel::setContext(std::string context)
{
    if (context == context_)
        return;
    context_ = std::move(context);
    update();
}

void LogSurfaceModel::setPod(std::string podName, std::string namespaceName)
{
    if (podName == podName_ && namespaceName == namespace_)
        return;
    podName_ = std::move(podName);
    namespace_ = std::move(namespaceName);
    // The previous instance belonged to the old pod. The container choice is left alone until
    // setContainerNames checks it against a new list.
    previous_ = false;
    update();
}

void LogSurfaceModel::setContainerNames(std::vector<std::string> containerNames)
{
    if (containerNames == containerNames_)
        return;
    containerNames_ = std::move(containerNames);
    normalizeContainerChoice();
    update();
}

void LogSurfaceModel::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    // Choices made while hidden were stored without starting a run, so the container is checked
    // once more before a key is built from it.
    if (visible)
        normalizeContainerChoice();
    restartIfNeeded();
}

void LogSurfaceModel::normalizeContainerChoice()
{
    // Keeps the choice valid for the current list. "All containers" survives only with two or more
    // names; with one it becomes that name, and with none it becomes empty. A single choice that
    // has left the list falls back to the first name, so "b" becomes "a" when the list shrinks to
    // {"a"}.
    const std::string first = containerNames_.empty() ? std::string() : containerNames_.front();
    if (container_ == allContainers) {
        if (containerNames_.size() <= 1)
            container_ = first;
        return;
    }
    const bool listed = std::find(containerNames_.begin(), containerNames_.end(), container_) != containerNames_.end();
    if (container_.empty() || !listed)
        container_ = first;
}

void LogSurfaceModel::restartIfNeeded()
{
    // Hiding also forgets the running key. Otherwise showing the viewer again with the same
    // choices would find an equal key and start nothing.
    if (!visible_) {
        if (streamTask_)
            tasks_.cancel(*streamTask_);
        streamTask_.reset();
        runningKey_.reset();
        return;
    }
    auto key = streamKey();
    // An empty runningKey_ equals no key, so the first call while visible starts a run.
    if (runningKey_ == key)
        return;
    // The old task is cancelled before its id is overwritten; afterwards there would be no handle
    // left to stop it.
    if (streamTask_)
        tasks_.cancel(*streamTask_);
    runningKey_ = key;
    ++streamRuns_;
    // A paused key spawns a task too: startLogStreams then begins and finishes the run without a
    // request. The task gets the buffer as a weak owner, so it does not keep the buffer alive.
    streamTask_ = tasks_.spawn(startLogStreams(key.source, key.paused, client_, buffer_), "log streaming");
}

void LogSurfaceModel::setContainer(std::string container)
{
    if (container == container_)
        return;
    container_ = std::move(container);
    update();
}

void LogSurfaceModel::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    update();
}

void LogSurfaceModel::setPrevious(bool previous)
{
    if (previous == previous_)
        return;
    previous_ = previous;
    update();
}

void LogSurfaceModel::setTimestamps(bool timestamps)
{
    if (timestamps == timestamps_)
        return;
    timestamps_ = timestamps;
    update();
}

void LogSurfaceModel::setSince(SinceWindow since)
{
    if (since == since_)
        return;
    since_ = since;
    update();
}

void LogSurfaceModel::setWrap(bool wrap)
{
    if (wrap == wrap_)
        return;
    wrap_ = wrap;
    changed();
}

void LogSurfaceModel::setHighlight(bool highlight)
{
    if (highlight == highlight_)
        return;
    highlight_ = highlight;
    changed();
}

void LogSurfaceModel::reloadLatestTail()
{
    // Clearing the pause already changes the key and restarts the capture. When not paused,
    // nothing else in the key would differ, so the generation is raised to force a new run.
    if (paused_)
        paused_ = false;
    else
        ++generation_;
    update();
}

void LogSurfaceModel::jumpToLatest()
{
    buffer_->jumpToLatest();
    revealLatest();
}

void LogSurfaceModel::startFind()
{
    finding_ = true;
    // Following is switched off so that newly arriving lines do not pull the list away from a
    // match.
    buffer_->setFollowing(false);
    // Emitted before focusFind, so the view has a chance to show the find field before it is asked
    // to focus it.
    changed();
    focusFind();
}

void LogSurfaceModel::closeFind()
{
    if (!finding_)
        return;
    finding_ = false;
    changed();
}

void LogSurfaceModel::stepMatch(bool backward)
{
    buffer_->stepMatch(backward);
    revealMatch();
}

void LogSurfaceModel::editFindQuery(std::string query)
{
    buffer_->setQuery(std::move(query));
    if (!buffer_->selectedMatch())
        buffer_->stepMatch(false);
    revealMatch();
}

void LogSurfaceModel::showFullLine(const BufferedLogLine& line)
{
    buffer_->setFollowing(false);
    // Keeps a copy, so the inspected line does not depend on the entry in the buffer.
    inspecting_ = line;
    changed();
}

void LogSurfaceModel::closeFullLine()
{
    if (!inspecting_)
        return;
    inspecting_.reset();
    changed();
}

void LogSurfaceModel::stopFollowing() { buffer_->setFollowing(false); }

void LogSurfaceModel::clearBuffer() { buffer_->clear(); }

LogSource LogSurfaceModel::currentSource() const
{
    LogSource source;
    source.context = context_;
    source.connection = client_;
    source.pod = namespace_ + "/" + podName_;
    if (container_ == allContainers)
        source.containers = containerNames_;
    else
        source.containers = {container_};
    // std::unique removes only adjacent duplicates, hence the sort. The fixed order also makes
    // sources comparable: {"b", "a", "b"} and {"a", "b"} both give {"a", "b"}, so a mere
    // reordering causes no restart.
    std::sort(source.containers.begin(), source.containers.end());
    source.containers.erase(std::unique(source.containers.begin(), source.containers.end()), source.containers.end());
    source.previous = previous_;
    source.timestamps = timestamps_;
    // "All time" leaves the field unset, and makeLogQuery then sends no sinceSeconds; h1 sends
    // 3600.
    if (since_ != SinceWindow::all)
        source.sinceSeconds = static_cast<std::int64_t>(since_);
    return source;
}

LogSurfaceModel::StreamKey LogSurfaceModel::streamKey() const { return {currentSource(), paused_, generation_}; }

LogReadingStatus LogSurfaceModel::readingStatus() const
{
    const auto source = currentSource();
    const bool same = buffer_->source() == source;
    LogReadingStatus status;
    status.following = buffer_->following();
    status.paused = paused_ && !previous_;
    status.empty = buffer_->lines(source).empty();
    // While the buffer still holds another source, its counters and states describe that other
    // capture. They keep their defaults here, and only following, paused and empty are filled in.
    if (!same)
        return status;
    status.droppedLines = buffer_->ingressLoss();
    status.unread = buffer_->unread();
    status.historyEvictions = buffer_->historyEvictions();
    status.state = buffer_->connectionSummary();
    status.containerStates = buffer_->containerStates();
    status.containerLosses = buffer_->containerLosses();
    return status;
}

const std::deque<BufferedLogLine>& LogSurfaceModel::retainedLines() const { return buffer_->lines(currentSource()); }

LogExportSnapshot LogSurfaceModel::retainedSnapshot() const { return LogExportSnapshot(retainedLines()); }

std::string LogSurfaceModel::exportFileName(std::chrono::system_clock::time_point now) const
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The stamp needs 15 characters and a terminator: eight digits, a dash and six digits.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string part = container_ == allContainers ? std::string("all") : container_;
    std::string name = fileNamePart(podName_);
    // Pod "web" with container "app" gives "web_app_<stamp>.log". An empty choice drops its part
    // together with the underscore.
    if (!part.empty())
        name += "_" + fileNamePart(part);
    return name + "_" + stamp + ".log";
}

std::vector<LogSurfaceModel::PickerEntry> LogSurfaceModel::pickerEntries() const
{
    std::vector<PickerEntry> entries;
    // The same limit as in normalizeContainerChoice, which would replace this choice if there were
    // fewer than two containers.
    if (containerNames_.size() >= 2)
        entries.push_back({"All containers", std::string(allContainers), true});
    for (const auto& name : containerNames_)
        entries.push_back({name, name, false});
    return entries;
}

std::string LogSurfaceModel::sinceLabel() const
{
    switch (since_) {
    case SinceWindow::all: return "Since";
    case SinceWindow::m5: return "5m";
    case SinceWindow::m15: return "15m";
    case SinceWindow::h1: return "1h";
    case SinceWindow::h6: return "6h";
    case SinceWindow::h24: return "24h";
    }
    // Reached only by a value outside the enumerators.
    return "Since";
}

std::string LogSurfaceModel::pauseTitle() const { return paused_ ? "Reload latest tail" : "Pause"; }

std::string LogSurfaceModel::pauseSymbol() const { return paused_ ? "play.fill" : "pause.fill"; }

std::string LogSurfaceModel::pauseHelp() const
{
    // The 1,000 repeats the tailLines value in makeLogQuery, so the two have to change together.
    return paused_ ? "Replace this capture with the latest 1,000 lines per container; the paused interval may be "
                     "incomplete."
                   : "Close the log connections and keep this capture";
}

std::string LogSurfaceModel::optionsTitle() const
{
    return previous_ ? "Log options \u00B7 previous instance" : "Log options";
}

bool LogSurfaceModel::canExport() const { return !retainedLines().empty() && !exporter_->saving(); }

std::optional<std::string> LogSurfaceModel::saveFailureText() const
{
    if (!exporter_->error())
        return std::nullopt;
    return "Save failed for " + exporter_->fileName() + ": " + *exporter_->error() + ". Retry saves the same snapshot.";
}

} // namespace dorvane::logs
