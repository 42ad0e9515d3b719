#include "Dorvane/logs/LogBufferModel.h"

#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/logs/LogStreamMerge.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <limits>

namespace dorvane::logs {

namespace asio = boost::asio;

namespace {

template <typename T>
void assign(T& field, T value, bool& dirty)
{
    if (field == value)
        return;
    field = std::move(value);
    dirty = true;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `folded` is lower-case ASCII already.
bool asciiContainsFolded(std::string_view text, std::string_view folded)
{
    if (folded.size() > text.size())
        return false;
    const std::size_t last = text.size() - folded.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (asciiLower(text[i]) != folded[0])
            continue;
        std::size_t k = 1;
        while (k < folded.size() && asciiLower(text[i + k]) == folded[k])
            ++k;
        if (k == folded.size())
            return true;
    }
    return false;
}

const std::deque<BufferedLogLine>& noLines()
{
    static const std::deque<BufferedLogLine> empty;
    return empty;
}

} // namespace

std::shared_ptr<LogBufferModel> LogBufferModel::create()
{
    return std::shared_ptr<LogBufferModel>(new LogBufferModel());
}

LogBufferModel::LogBufferModel() : tasks_(async::mainExecutor()) {}

LogBufferModel::~LogBufferModel()
{
    if (activeMerge_) {
        activeMerge_->mailbox()->close();
        activeMerge_->cancelProducers();
    }
}

void LogBufferModel::notify()
{
    if (!dirty_)
        return;
    dirty_ = false;
    changed();
}

void LogBufferModel::cancelFlush()
{
    if (flushTask_)
        tasks_.cancel(*flushTask_);
    flushTask_.reset();
}

std::uint64_t LogBufferModel::begin(LogSource source, bool paused)
{
    const bool preserve = source_ == source && paused;
    stopMerge(generation_, preserve);
    if (preserve) {
        flushPending(generation_);
    } else {
        cancelFlush();
        clear();
    }
    ++generation_;
    dirty_ = true;
    std::map<std::string, LogConnectionState> states;
    for (const auto& container : source.containers) {
        if (preserve) {
            auto present = containerStates_.find(container);
            const bool over = present != containerStates_.end() &&
                              (present->second.kind == LogConnectionState::Kind::completedSnapshot ||
                               present->second.kind == LogConnectionState::Kind::ended || present->second.isFailed());
            states[container] = over ? present->second : LogConnectionState::paused();
        } else {
            states[container] = paused ? LogConnectionState::paused() : LogConnectionState::connecting();
        }
    }
    if (!(source_ == source))
        source_ = std::move(source);
    assign(paused_, paused, dirty_);
    assign(containerStates_, std::move(states), dirty_);
    notify();
    return generation_;
}

void LogBufferModel::finish(std::uint64_t generation)
{
    if (!isCurrent(generation))
        return;
    stopMerge(generation, true);
    flushPending(generation);
    ++generation_;
    dirty_ = true;
    notify();
}

void LogBufferModel::attach(std::shared_ptr<LogStreamMerge> merge, std::uint64_t generation)
{
    if (!isCurrent(generation)) {
        merge->mailbox()->close();
        merge->cancelProducers();
        return;
    }
    stopMerge(generation, true);
    activeMerge_ = std::move(merge);
}

asio::awaitable<void> LogBufferModel::consume(async::WeakOwner<LogBufferModel> weak, std::shared_ptr<LogStreamMerge> merge,
                                              std::uint64_t generation)
{
    const auto& mailbox = merge->mailbox();
    try {
        while (co_await mailbox->nextSignal()) {
            auto model = weak.lock();
            if (!model || !model->isCurrent(generation))
                break;
            auto taken = mailbox->take();
            const bool statesChanged = !taken.states.empty();
            model->ingest(std::move(taken), generation);
            model.reset();
            // What arrives meanwhile waits in the mailbox and is taken in one go. A state change
            // (an opening, an end, a failure) is followed at once, so that an end publishes the
            // lines before it without delay.
            if (!statesChanged)
                co_await async::sleepFor(takeInterval);
        }
    } catch (const boost::system::system_error&) {
        // Cancelled: the steps below still settle the merge.
    }
    auto model = weak.lock();
    if (model && model->isCurrent(generation) && model->activeMerge_ == merge) {
        model->stopMerge(generation, true);
        model->flushPending(generation);
    } else {
        mailbox->close();
        merge->cancelProducers();
    }
}

void LogBufferModel::stopMerge(std::uint64_t generation, bool drain)
{
    if (!activeMerge_)
        return;
    auto merge = std::move(activeMerge_);
    activeMerge_.reset();
    auto taken = merge->mailbox()->take();
    merge->mailbox()->close();
    merge->cancelProducers();
    if (drain)
        ingest(std::move(taken), generation);
}

void LogBufferModel::ingest(BoundedLogMailbox::Taken taken, std::uint64_t generation)
{
    recordLosses(taken.dropped, taken.losses, generation);
    for (auto& [container, state] : taken.states)
        setState(std::move(state), container, generation);
    for (auto& record : taken.records)
        enqueue(std::move(record), generation);
}

void LogBufferModel::enqueue(LogRecord record, std::uint64_t generation)
{
    if (!isCurrent(generation))
        return;
    pending_.append(std::move(record));
    if (!flushTask_)
        flushTask_ = tasks_.spawn(flushLater(weak_from_this(), generation), "log flush");
}

asio::awaitable<void> LogBufferModel::flushLater(async::WeakOwner<LogBufferModel> weak, std::uint64_t generation)
{
    co_await async::sleepFor(flushDelay);
    auto model = weak.lock();
    if (!model)
        co_return;
    model->flushTask_.reset(); // this task is ending: nothing to cancel
    model->flushPending(generation);
}

void LogBufferModel::setState(LogConnectionState state, const std::string& container, std::uint64_t generation)
{
    if (!isCurrent(generation) || !source_)
        return;
    const auto& containers = source_->containers;
    if (std::find(containers.begin(), containers.end(), container) == containers.end())
        return;
    if (state.kind == LogConnectionState::Kind::ended && source_->previous)
        state = LogConnectionState::completedSnapshot();
    auto& stored = containerStates_[container];
    if (!(stored == state)) {
        stored = std::move(state);
        dirty_ = true;
    }
    notify();
}

bool LogBufferModel::matchesQuery(const std::string& text) const
{
    if (foldedQuery_.empty())
        return false;
    if (isAscii(foldedQuery_) && isAscii(text))
        return asciiContainsFolded(text, foldedQuery_);
    return components::lowercased(text).find(foldedQuery_) != std::string::npos;
}

void LogBufferModel::flushPending(std::uint64_t generation)
{
    if (!isCurrent(generation))
        return;
    cancelFlush();
    auto drained = pending_.drain();
    recordLosses(drained.dropped, drained.losses, generation);
    if (drained.records.empty()) {
        notify();
        return;
    }
    const std::size_t oldCount = lines_.size();
    const std::size_t added = drained.records.size();
    std::int64_t bytes = retainedBytes_;
    std::vector<std::int64_t> newMatches;
    for (auto& record : drained.records) {
        ++counter_;
        BufferedLogLine line(counter_, std::move(record));
        bytes += line.byteCount;
        if (!query_.empty() && matchesQuery(line.text))
            newMatches.push_back(counter_);
        lines_.push_back(std::move(line));
    }
    if (!following_) {
        unread_ += static_cast<std::int64_t>(added);
        dirty_ = true;
    }

    // The byte bound is tested first; the oldest lines go first.
    std::size_t evicted = 0;
    while (bytes > historyBytes || static_cast<std::int64_t>(lines_.size() - evicted) > historyLines) {
        bytes -= lines_[evicted].byteCount;
        ++evicted;
    }
    std::vector<std::int64_t> working = matches_;
    working.insert(working.end(), newMatches.begin(), newMatches.end());
    if (evicted > 0) {
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(evicted));
        historyEvictions_ += static_cast<std::int64_t>(evicted);
        dirty_ = true;
    }
    const std::int64_t cutoff = lines_.empty() ? std::numeric_limits<std::int64_t>::max() : lines_.front().id;
    working.erase(working.begin(), std::lower_bound(working.begin(), working.end(), cutoff));
    assign(retainedBytes_, bytes, dirty_);
    if (!query_.empty())
        assign(matches_, std::move(working), dirty_);
    if (selectedMatch_ && *selectedMatch_ < cutoff) {
        findAnchor_ = selectedMatch_;
        selectedMatch_.reset();
        selectedMatchEvicted_ = true;
        dirty_ = true;
    }

    LinesChange change;
    if (evicted <= oldCount) {
        change.removedFromFront = evicted;
        change.appended = added;
    } else {
        change.removedFromFront = oldCount;
        change.appended = added - (evicted - oldCount);
    }
    linesChanged(change);
    notify();
}

void LogBufferModel::recordLosses(std::int64_t dropped, const std::map<std::string, std::int64_t>& losses,
                                  std::uint64_t generation)
{
    recordIngressLoss(dropped, generation);
    if (!isCurrent(generation) || dropped <= 0 || !source_)
        return;
    const auto& containers = source_->containers;
    auto updated = containerLosses_;
    for (const auto& [name, count] : losses) {
        // Records without a container belong to the single container of the source.
        const std::string key = name.empty() && !containers.empty() ? containers.front() : name;
        if (std::find(containers.begin(), containers.end(), key) != containers.end())
            updated[key] += count;
    }
    assign(containerLosses_, std::move(updated), dirty_);
}

void LogBufferModel::recordIngressLoss(std::int64_t count, std::uint64_t generation)
{
    if (!isCurrent(generation) || count <= 0)
        return;
    ingressLoss_ += count;
    if (!following_)
        unread_ += count;
    dirty_ = true;
}

void LogBufferModel::clear()
{
    pending_.drain();
    lines_.clear();
    assign(retainedBytes_, std::int64_t(0), dirty_);
    assign(historyEvictions_, std::int64_t(0), dirty_);
    assign(ingressLoss_, std::int64_t(0), dirty_);
    assign(unread_, std::int64_t(0), dirty_);
    assign(containerLosses_, {}, dirty_);
    assign(selectedMatch_, {}, dirty_);
    assign(selectedMatchEvicted_, false, dirty_);
    findAnchor_.reset();
    assign(matches_, {}, dirty_);
    linesChanged(LinesChange{0, 0, true});
    notify();
}

const std::deque<BufferedLogLine>& LogBufferModel::lines(const std::optional<LogSource>& source) const
{
    return source == source_ ? lines_ : noLines();
}

LogConnectionState LogBufferModel::connectionSummary() const
{
    using Kind = LogConnectionState::Kind;
    if (paused_)
        return LogConnectionState::paused();
    auto any = [&](Kind kind) {
        return std::any_of(containerStates_.begin(), containerStates_.end(),
                           [kind](const auto& entry) { return entry.second.kind == kind; });
    };
    if (any(Kind::paused))
        return LogConnectionState::paused();
    if (any(Kind::streaming))
        return LogConnectionState::streaming();
    if (any(Kind::loadingSnapshot))
        return LogConnectionState::loadingSnapshot();
    if (containerStates_.empty() || any(Kind::connecting))
        return LogConnectionState::connecting();
    for (const auto& [container, state] : containerStates_)
        if (state.isFailed())
            return state;
    return source_ && source_->previous ? LogConnectionState::completedSnapshot() : LogConnectionState::ended();
}

void LogBufferModel::jumpToLatest()
{
    assign(following_, true, dirty_);
    assign(unread_, std::int64_t(0), dirty_);
    assign(selectedMatch_, {}, dirty_);
    findAnchor_.reset();
    assign(selectedMatchEvicted_, false, dirty_);
    notify();
}

void LogBufferModel::setFollowing(bool following)
{
    assign(following_, following, dirty_);
    notify();
}

std::optional<std::int64_t> LogBufferModel::stepMatch(bool backward)
{
    assign(following_, false, dirty_);
    if (matches_.empty()) {
        assign(selectedMatch_, {}, dirty_);
        notify();
        return std::nullopt;
    }
    const auto count = matches_.size();
    std::size_t position = 0;
    auto at = selectedMatch_ ? std::find(matches_.begin(), matches_.end(), *selectedMatch_) : matches_.end();
    if (at != matches_.end()) {
        const auto i = static_cast<std::size_t>(at - matches_.begin());
        position = backward ? (i + count - 1) % count : (i + 1) % count;
    } else if (!findAnchor_) {
        position = backward ? count - 1 : 0;
    } else if (backward) {
        auto below = std::lower_bound(matches_.begin(), matches_.end(), *findAnchor_);
        position = below == matches_.begin() ? count - 1 : static_cast<std::size_t>(below - matches_.begin()) - 1;
    } else {
        auto from = std::lower_bound(matches_.begin(), matches_.end(), *findAnchor_);
        position = from == matches_.end() ? 0 : static_cast<std::size_t>(from - matches_.begin());
    }
    assign(selectedMatch_, std::optional(matches_[position]), dirty_);
    findAnchor_ = selectedMatch_;
    assign(selectedMatchEvicted_, false, dirty_);
    notify();
    return selectedMatch_;
}

void LogBufferModel::setQuery(std::string query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    foldedQuery_ = components::lowercased(query_);
    dirty_ = true;
    const auto anchor = selectedMatch_ ? selectedMatch_ : findAnchor_;
    std::vector<std::int64_t> matches;
    if (!query_.empty())
        for (const auto& line : lines_)
            if (matchesQuery(line.text))
                matches.push_back(line.id);
    assign(matches_, std::move(matches), dirty_);
    if (!anchor) {
        assign(selectedMatch_, {}, dirty_);
    } else {
        auto from = std::lower_bound(matches_.begin(), matches_.end(), *anchor);
        std::optional<std::int64_t> selected;
        if (from != matches_.end())
            selected = *from;
        else if (!matches_.empty())
            selected = matches_.front();
        assign(selectedMatch_, selected, dirty_);
        findAnchor_ = selectedMatch_ ? selectedMatch_ : anchor;
    }
    if (selectedMatch_)
        assign(selectedMatchEvicted_, false, dirty_);
    notify();
}

} // namespace dorvane::logs
