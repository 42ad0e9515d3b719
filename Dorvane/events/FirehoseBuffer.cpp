#include "Dorvane/events/FirehoseBuffer.h"

#include <algorithm>
#include <tuple>

namespace dorvane::events {

void sortInRowOrder(std::vector<FirehoseEventPtr>& events)
{
    std::vector<std::tuple<kube::Timestamp, std::string_view, FirehoseEventPtr>> keyed;
    keyed.reserve(events.size());
    for (auto& event : events)
        keyed.emplace_back(event->effectiveTime(), event->id(), std::move(event));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) > std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        events[i] = std::move(std::get<2>(keyed[i]));
}

FirehoseEventPtr FirehoseRows::find(const std::string& id) const
{
    const auto found = byID.find(id);
    return found == byID.end() ? nullptr : found->second;
}

FirehoseBuffer::Taken FirehoseBuffer::take(const std::vector<EventWatchLine>& batch)
{
    Taken taken;
    std::scoped_lock lock(mutex_);
    for (const auto& line : batch) {
        if (line.type == "ERROR") {
            taken.errorStatus = line.statusCode.value_or(0);
            break;
        }
        if (line.skipError && taken.skipped++ == 0)
            taken.firstSkipError = *line.skipError;
        if (takeLine(line))
            ++taken.lines;
    }
    if (taken.lines > 0) {
        if (events_.size() > bufferBound)
            cut();
        taken.rows = snapshot();
    }
    return taken;
}

bool FirehoseBuffer::takeLine(const EventWatchLine& line)
{
    if (!line.event)
        return false;
    if (line.type == "ADDED" || line.type == "MODIFIED")
        events_[line.event->id()] = line.event;
    else if (line.type == "DELETED")
        events_.erase(line.event->id());
    else
        return false;
    return true;
}

void FirehoseBuffer::cut()
{
    std::vector<std::pair<kube::Timestamp, const std::string*>> byTime;
    byTime.reserve(events_.size());
    for (const auto& [key, event] : events_)
        byTime.emplace_back(event->effectiveTime(), &key);
    const std::size_t excess = events_.size() - listLimit;
    std::nth_element(byTime.begin(), byTime.begin() + std::ptrdiff_t(excess), byTime.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> oldest;
    oldest.reserve(excess);
    for (std::size_t i = 0; i < excess; ++i)
        oldest.push_back(*byTime[i].second);
    for (const auto& key : oldest)
        events_.erase(key);
}

FirehoseRowsPtr FirehoseBuffer::replace(const std::vector<FirehoseEventPtr>& events)
{
    std::scoped_lock lock(mutex_);
    events_.clear();
    for (const auto& event : events)
        events_[event->id()] = event;
    return snapshot();
}

FirehoseRowsPtr FirehoseBuffer::clear()
{
    std::scoped_lock lock(mutex_);
    events_.clear();
    return snapshot();
}

FirehoseRowsPtr FirehoseBuffer::snapshot() const
{
    auto rows = std::make_shared<FirehoseRows>();
    rows->rows.reserve(events_.size());
    rows->byID.reserve(events_.size());
    for (const auto& [key, event] : events_) {
        rows->rows.push_back(event);
        rows->byID.emplace(event->id(), event);
    }
    sortInRowOrder(rows->rows);
    return rows;
}

} // namespace dorvane::events
