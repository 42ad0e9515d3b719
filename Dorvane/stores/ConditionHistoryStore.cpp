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
    if (!time)
        return "0.0";
    const double seconds = std::chrono::duration<double>(time->time_since_epoch()).count();
    char buffer[64];
    auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// Nothing is escaped: the parts are joined as they are.
std::string dedupKey(std::string_view type, std::string_view status, const std::optional<std::string>& reason,
                     const std::optional<std::string>& message,
                     const std::optional<ConditionTransition::Time>& transitionTime)
{
    std::string key;
    key.append(type).append("|").append(status).append("|");
    key.append(reason.value_or("")).append("|").append(message.value_or("")).append("|");
    key.append(secondsText(transitionTime));
    return key;
}

std::string dedupKey(const ConditionTransition& transition)
{
    return dedupKey(transition.type, transition.status, transition.reason, transition.message,
                    transition.transitionTime);
}

} // namespace

void ConditionHistoryStore::record(std::string_view uid, const std::vector<ObservedCondition>& conditions,
                                   Time observedAt)
{
    if (uid.empty() || conditions.empty())
        return;

    // The states not seen yet are found before anything is written, so that a call adding nothing
    // leaves the maps as they were; a state given twice in one call counts once.
    const auto seenAt = seenByUID_.find(uid);
    std::vector<std::pair<std::string, const ObservedCondition*>> fresh;
    for (const ObservedCondition& condition : conditions) {
        std::string key = dedupKey(condition.type, condition.status, condition.reason, condition.message,
                                   condition.lastTransitionTime);
        if (seenAt != seenByUID_.end() && seenAt->second.contains(key))
            continue;
        if (std::any_of(fresh.begin(), fresh.end(), [&](const auto& added) { return added.first == key; }))
            continue;
        fresh.emplace_back(std::move(key), &condition);
    }
    if (fresh.empty())
        return;

    auto& seen = seenAt != seenByUID_.end() ? seenAt->second : seenByUID_.try_emplace(std::string(uid)).first->second;
    auto& transitions = byUID_.try_emplace(std::string(uid)).first->second;
    for (auto& [key, condition] : fresh) {
        std::string id;
        id.reserve(uid.size() + 1 + key.size());
        id.append(uid).append("|").append(key);
        transitions.push_back({std::move(id), condition->type, condition->status, condition->reason, condition->message,
                               condition->lastTransitionTime, observedAt});
        seen.insert(std::move(key));
    }

    if (transitions.size() > maxTransitionsPerObject) {
        const auto excess = static_cast<std::ptrdiff_t>(transitions.size() - maxTransitionsPerObject);
        for (auto it = transitions.begin(); it != transitions.begin() + excess; ++it)
            seen.erase(dedupKey(*it));
        transitions.erase(transitions.begin(), transitions.begin() + excess);
    }
    changed();
}

std::vector<ConditionTransition> ConditionHistoryStore::transitions(std::string_view uid) const
{
    auto found = byUID_.find(uid);
    if (found == byUID_.end())
        return {};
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
