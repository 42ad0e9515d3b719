/*
 * Turns successive pod lists of a namespace into a history of restart times per pod. The decoding
 * helpers turn JSON into structs of optionals, so that a sparse status still decodes. record
 * compares each container's restart count with the one remembered under the pod's UID and appends
 * time stamps for a rise, trims old stamps and drops pods that have gone; restarts then reads the
 * stamps back. Counts and stamps share one map, so a rise shows only between two calls of record
 * with no reset in between.
 */
#include "Dorvane/stores/RestartHistoryStore.h"

#include "Dorvane/client/JSONDecoding.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/log/Log.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace dorvane {
namespace {

const log::Logger& restartsLog()
{
    static const log::Logger logger = log::logger("restarts");
    return logger;
}

using ContainerStatus = RestartPodsList::Item::ContainerStatus;

// The running instance's start, else the previous instance's start, else its finish.
std::optional<RestartPodsList::Time> stampOf(const ContainerStatus& status)
{
    if (status.state && status.state->running && status.state->running->startedAt)
        return status.state->running->startedAt;
    // Also reached when the container runs but its start time is missing. A container waiting to
    // start again, whose last run has only a finish of 10:05, is stamped 10:05.
    if (status.lastState && status.lastState->terminated) {
        const auto& terminated = *status.lastState->terminated;
        if (terminated.startedAt)
            return terminated.startedAt;
        if (terminated.finishedAt)
            return terminated.finishedAt;
    }
    return std::nullopt;
}

// prev < count; the difference of two signed 64-bit values always fits in an unsigned one.
std::uint64_t rise(std::int64_t prev, std::int64_t count)
{
    // Unsigned subtraction wraps instead of overflowing: 3 to 7 gives 4, and the smallest to the
    // largest signed value gives 2^64 - 1, where a signed subtraction would be undefined.
    return static_cast<std::uint64_t>(count) - static_cast<std::uint64_t>(prev);
}

namespace json = client::json;
using Item = RestartPodsList::Item;

std::optional<RestartPodsList::Time> optionalTime(const boost::json::object& object, std::string_view key,
                                                  const json::CodingPath& path)
{
    auto date = json::optionalDate(object, key, path);
    if (!date)
        return std::nullopt;
    // Converted to the tick of system_clock, so that stamps compare directly with the `now` and
    // `since` the store is given.
    return std::chrono::time_point_cast<RestartPodsList::Time::duration>(*date);
}

// The object under `key`, decoded with `decode`; absent when missing or null.
template <typename Decode>
auto optionalObject(const boost::json::object& object, std::string_view key, const json::CodingPath& path,
                    Decode decode) -> std::optional<decltype(decode(object, path))>
{
    const boost::json::value* value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    // The path gains the key before the value is checked, so the type check and the nested decoder
    // both work with the place of this object, not of its parent.
    json::CodingPath here(path, key);
    return decode(json::asObject(*value, here), here);
}

// Serves ordinary and init containers alike. Absent fields stay empty here; record decides what
// they mean, skipping a status without a name and reading a missing count as 0.
ContainerStatus decodeContainerStatus(const boost::json::value& value, const json::CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    ContainerStatus status;
    status.name = json::optionalString(object, "name", path);
    status.restartCount = json::optionalInt64(object, "restartCount", path);
    status.state = optionalObject(object, "state", path, [](const boost::json::object& o, const json::CodingPath& p) {
        return ContainerStatus::State{
            optionalObject(o, "running", p, [](const boost::json::object& r, const json::CodingPath& rp) {
                return ContainerStatus::State::Running{optionalTime(r, "startedAt", rp)};
            })};
    });
    status.lastState =
        optionalObject(object, "lastState", path, [](const boost::json::object& o, const json::CodingPath& p) {
            return ContainerStatus::LastState{
                optionalObject(o, "terminated", p, [](const boost::json::object& t, const json::CodingPath& tp) {
                    return ContainerStatus::LastState::Terminated{optionalTime(t, "startedAt", tp),
                                                                  optionalTime(t, "finishedAt", tp)};
                })};
        });
    return status;
}

Item decodeItem(const boost::json::value& value, const json::CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    Item item;
    item.metadata = optionalObject(object, "metadata", path, [](const boost::json::object& o, const json::CodingPath& p) {
        return Item::Meta{json::optionalString(o, "name", p), json::optionalString(o, "uid", p)};
    });
    item.status = optionalObject(object, "status", path, [](const boost::json::object& o, const json::CodingPath& p) {
        return Item::Status{json::optionalArray(o, "containerStatuses", p, decodeContainerStatus),
                            json::optionalArray(o, "initContainerStatuses", p, decodeContainerStatus)};
    });
    return item;
}

} // namespace

RestartPodsList RestartPodsList::decode(std::string_view body) { return fromJSON(json::parseDocument(body)); }

RestartPodsList RestartPodsList::fromJSON(const boost::json::value& document)
{
    const json::CodingPath root;
    return {json::requiredArray(json::asObject(document, root), "items", root, decodeItem)};
}

// Each pod is worked on in a copy of its record, which is then stored whole. Say a container is
// first seen at count 2, stamped 10:00: one event is added. The next list shows 5, stamped 10:30:
// three events at 10:30 follow. Another list still at 5 adds none.
void RestartHistoryStore::record(std::string_view namespaceName, const std::vector<RestartPodsList::Item>& pods,
                                 Time now)
{
    if (log::isEnabled(log::Level::debug))
        restartsLog().debug("record ns=" + std::string(namespaceName) + " pods=" + std::to_string(pods.size()));

    std::set<std::string, std::less<>> seen;
    for (const auto& pod : pods) {
        // A pod without a name or UID is not entered in `seen` either, so a record already held
        // for it goes in the sweep at the end.
        if (!pod.metadata || !pod.metadata->name || !pod.metadata->uid)
            continue;
        const std::string& uid = *pod.metadata->uid;
        const std::string& name = *pod.metadata->name;
        seen.insert(uid);

        Record record;
        // A known UID brings its counts and events along; only a new record takes its namespace
        // from the argument.
        if (auto found = byUID_.find(uid); found != byUID_.end())
            record = found->second;
        else
            record.namespaceName = std::string(namespaceName);

        // The pointers refer into `pods`, which outlives this loop. Ordinary and init containers
        // can share one map of counts because Kubernetes keeps their names distinct within a pod.
        std::vector<const ContainerStatus*> statuses;
        if (pod.status) {
            for (const auto* list : {&pod.status->containerStatuses, &pod.status->initContainerStatuses}) {
                if (*list) {
                    for (const auto& status : **list)
                        statuses.push_back(&status);
                }
            }
        }

        for (const ContainerStatus* status : statuses) {
            if (!status->name)
                continue;
            // A missing count is 0, so it adds no event on first sight, and a number that appears
            // later counts as a rise from 0.
            const std::int64_t count = status->restartCount.value_or(0);
            std::optional<std::int64_t> prev;
            // The old count must be read before the line below overwrites it. The overwrite
            // happens for a falling count too, so later rises start from the lower value: 5, 1, 2
            // adds one stamp for the last step.
            if (auto found = record.countsByContainer.find(*status->name); found != record.countsByContainer.end())
                prev = found->second;
            record.countsByContainer[*status->name] = count;
            const auto stamp = stampOf(*status);
            if (prev && *prev == count)
                continue;

            if (log::isEnabled(log::Level::debug)) {
                restartsLog().debug("pod=" + name + "/" + *status->name +
                                    " prev=" + (prev ? std::to_string(*prev) : std::string("nil")) +
                                    " count=" + std::to_string(count) +
                                    " stamp=" +
                                    (stamp ? kube::formatIso8601(std::chrono::floor<std::chrono::seconds>(*stamp))
                                           : std::string("nil")));
            }
            // A container first seen at count 7 adds one stamp, not seven. Without a stamp it adds
            // none, while a later rise falls back on `now`, since that restart is known to lie
            // between two lists.
            if (!prev) {
                // First sight: the history before it is unknown, so one stamp stands for it.
                if (count >= 1 && stamp)
                    record.events.push_back(*stamp);
            } else if (*prev < count) {
                // A rise from 3 to 250 is 247 and is capped at 100. The copies share one stamp
                // because the status tells only of the latest runs. A falling count matches
                // neither branch and adds nothing.
                const auto copies = std::min(rise(*prev, count), maxStampsPerRise);
                record.events.insert(record.events.end(), copies, stamp.value_or(now));
            }
        }

        // The window is 2 h 5 min, so at 12:00 stamps before 09:55 go and one at exactly 09:55
        // stays. Events appended just above are trimmed as well: a first sight stamped yesterday
        // leaves no trace but the count.
        const Time oldest = now - window;
        std::erase_if(record.events, [&](Time event) { return event < oldest; });
        record.name = name;
        // Stored before the signal, so a slot that calls restarts sees this pod up to date, though
        // pods later in the list are not folded in yet.
        byUID_.insert_or_assign(uid, std::move(record));
        changed();
    }

    // Only records of this namespace are swept, so lists of several namespaces can share the map.
    // An empty list removes all records of its namespace. erase returns the next position, hence
    // the increment only in the other branch.
    for (auto it = byUID_.begin(); it != byUID_.end();) {
        if (it->second.namespaceName == namespaceName && !seen.contains(it->first)) {
            it = byUID_.erase(it);
            changed();
        } else {
            ++it;
        }
    }
}

std::vector<RestartHistoryStore::PodRestarts> RestartHistoryStore::restarts(std::string_view namespaceName,
                                                                            Time since) const
{
    std::vector<PodRestarts> result;
    for (const auto& [uid, record] : byUID_) {
        if (record.namespaceName != namespaceName)
            continue;
        // Copied out, so the result stays valid whatever later calls do to the map. A pod with no
        // stamp in range is left out, not returned with an empty list.
        std::vector<Time> dates;
        std::copy_if(record.events.begin(), record.events.end(), std::back_inserter(dates),
                     [&](Time event) { return event >= since; });
        if (!dates.empty())
            result.push_back({uid, record.name, std::move(dates)});
    }
    return result;
}

void RestartHistoryStore::reset()
{
    // The remembered counts go with the stamps, so the next list is a first sight again and adds
    // at most one stamp per container.
    byUID_.clear();
    changed();
}

} // namespace dorvane
