/*
 * Keeps the distinct condition states of each object by comparing text keys built from the five
 * condition fields. Observations pass through prepare(), which builds ids and keys without
 * touching the store, then through merge(), which adds the unseen ones and trims the excess;
 * record() and recordAll() notify afterwards if anything was added. The two maps must change
 * together: each stored transition has its key in the seen set of the same UID. Transitions are
 * stored in recording order and sorted only in the copy that transitions() returns.
 */
#include "Dorvane/stores/ConditionHistoryStore.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

namespace dorvane {
namespace {

// Seconds since 1970 as the shortest text that reads back as the same double, with a fraction.
std::string secondsText(const std::optional<ConditionTransition::Time>& time)
{
    // A missing time gives the same text as the epoch itself, so the key does not tell the two
    // apart.
    if (!time)
        return "0.0";
    const double seconds = std::chrono::duration<double>(time->time_since_epoch()).count();
    char buffer[64];
    auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number of seconds comes out without a point: 1700000000 becomes "1700000000.0",
    // while 1700000000.5 stays as it is.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// Nothing is escaped: the parts are joined as they are.
std::string dedupKey(std::string_view type, std::string_view status, const std::optional<std::string>& reason,
                     const std::optional<std::string>& message,
                     const std::optional<ConditionTransition::Time>& transitionTime)
{
    // Type Ready and status True with nothing else give "Ready|True|||0.0". An absent reason or
    // message counts the same as an empty one.
    std::string key;
    key.append(type).append("|").append(status).append("|");
    key.append(reason.value_or("")).append("|").append(message.value_or("")).append("|");
    key.append(secondsText(transitionTime));
    return key;
}

// The key a transition's id carries after its UID.
std::string_view keyOf(const ConditionTransition& transition, std::string_view uid)
{
    // With UID "u1" the key starts at index 3 of "u1|Ready|True|||0.0". `uid` must be the one the
    // id was built with, and the result is a view that lasts only as long as the id's text.
    return std::string_view(transition.id).substr(uid.size() + 1);
}

} // namespace

ConditionHistoryStore::PreparedConditions
ConditionHistoryStore::prepare(std::string_view uid, const std::vector<ObservedCondition>& conditions, Time observedAt)
{
    PreparedConditions prepared{std::string(uid), {}, {}};
    if (uid.empty())
        return prepared;
    prepared.transitions.reserve(conditions.size());
    for (const ObservedCondition& condition : conditions) {
        std::string key = dedupKey(condition.type, condition.status, condition.reason, condition.message,
                                   condition.lastTransitionTime);
        // A state given twice in one call counts once.
        if (prepared.keys.contains(key))
            continue;
        std::string id;
        id.reserve(uid.size() + 1 + key.size());
        id.append(uid).append("|").append(key);
        prepared.transitions.push_back({std::move(id), condition.type, condition.status, condition.reason,
                                        condition.message, condition.lastTransitionTime, observedAt});
        prepared.keys.insert(std::move(key));
    }
    return prepared;
}

void ConditionHistoryStore::record(std::string_view uid, const std::vector<ObservedCondition>& conditions,
                                   Time observedAt)
{
    if (merge(prepare(uid, conditions, observedAt)))
        changed();
}

void ConditionHistoryStore::recordAll(std::vector<PreparedConditions> batch)
{
    bool added = false;
    // merge() has to stand on the left: after `added ||` it would be skipped for the objects
    // following the first that added something.
    for (auto& prepared : batch)
        added = merge(std::move(prepared)) || added;
    if (added)
        changed();
}

bool ConditionHistoryStore::merge(PreparedConditions&& prepared)
{
    const std::string_view uid = prepared.uid;
    if (uid.empty() || prepared.transitions.empty())
        return false;

    auto seenAt = seenByUID_.find(uid);
    std::vector<ConditionTransition>* transitions = nullptr;
    if (seenAt == seenByUID_.end()) {
        // An object new to the history takes its prepared states whole.
        transitions = &byUID_.insert_or_assign(prepared.uid, std::move(prepared.transitions)).first->second;
        // `uid` is a view of prepared.uid and must not be read after this move, which is why the
        // trimming below takes the UID from the map's key.
        seenAt = seenByUID_.try_emplace(std::move(prepared.uid), std::move(prepared.keys)).first;
    } else {
        // The states not seen yet are found before anything is written, so that a call adding
        // nothing leaves the maps as they were.
        auto& seen = seenAt->second;
        std::vector<ConditionTransition*> fresh;
        for (auto& transition : prepared.transitions)
            if (!seen.contains(keyOf(transition, uid)))
                fresh.push_back(&transition);
        if (fresh.empty())
            return false;
        transitions = &byUID_.try_emplace(prepared.uid).first->second;
        for (ConditionTransition* transition : fresh) {
            // This view points into the transition's id, so the key must be stored before the
            // transition is moved away below.
            const std::string_view key = keyOf(*transition, uid);
            if (auto made = prepared.keys.find(key); made != prepared.keys.end())
                seen.insert(prepared.keys.extract(made));
            else
                seen.emplace(key);
            transitions->push_back(std::move(*transition));
        }
    }

    // The first recorded go first, whatever their transition times: 98 stored and 5 fresh make
    // 103, so the first 3 are dropped. Their keys go too, so a dropped state that is reported
    // again counts as new.
    if (transitions->size() > maxTransitionsPerObject) {
        auto& seen = seenAt->second;
        const std::string_view kept = seenAt->first;
        const auto excess = static_cast<std::ptrdiff_t>(transitions->size() - maxTransitionsPerObject);
        // The keys are read from the ids, so this has to run before the transitions are erased.
        for (auto it = transitions->begin(); it != transitions->begin() + excess; ++it)
            if (auto key = seen.find(keyOf(*it, kept)); key != seen.end())
                seen.erase(key);
        transitions->erase(transitions->begin(), transitions->begin() + excess);
    }
    return true;
}

std::vector<ConditionTransition> ConditionHistoryStore::transitions(std::string_view uid) const
{
    auto found = byUID_.find(uid);
    if (found == byUID_.end())
        return {};
    // Sorting a copy leaves the stored list in recording order, on which the trimming in merge()
    // depends.
    std::vector<ConditionTransition> sorted = found->second;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ConditionTransition& a, const ConditionTransition& b) {
        return a.transitionTime.value_or(a.observedAt) < b.transitionTime.value_or(b.observedAt);
    });
    return sorted;
}

void ConditionHistoryStore::reset()
{
    byUID_.clear();
    seenByUID_.clear();
    changed();
}

} // namespace dorvane
