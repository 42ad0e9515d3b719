#include "Dorvane/stores/ConditionHistoryStore.h"

#include <algorithm>
#include <charconv>
#include <iterator>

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

ConditionHistoryStore::PreparedConditions ConditionHistoryStore::prepare(std::string uid,
                                                                       const std::vector<ObservedCondition>& conditions)
{
    PreparedConditions prepared{std::move(uid), {}, {}};
    for (const ObservedCondition& condition : conditions) {
        std::string key = dedupKey(condition.type, condition.status, condition.reason, condition.message,
                                   condition.lastTransitionTime);
        if (prepared.keys.contains(key))
            continue;
        prepared.transitions.push_back({prepared.uid + "|" + key, condition.type, condition.status, condition.reason,
                                        condition.message, condition.lastTransitionTime, Time{}});
        prepared.keys.insert(std::move(key));
    }
    return prepared;
}

void ConditionHistoryStore::record(std::string_view uid, const std::vector<ObservedCondition>& conditions,
                                   Time observedAt)
{
    if (uid.empty() || conditions.empty())
        return;
    if (merge(prepare(std::string(uid), conditions), observedAt))
        changed();
}

void ConditionHistoryStore::recordPrepared(std::vector<PreparedConditions> batch, Time observedAt)
{
    bool appended = false;
    for (auto& prepared : batch)
        appended = merge(std::move(prepared), observedAt) || appended;
    if (appended)
        changed();
}

bool ConditionHistoryStore::merge(PreparedConditions prepared, Time observedAt)
{
    if (prepared.uid.empty() || prepared.transitions.empty())
        return false;
    for (auto& transition : prepared.transitions)
        transition.observedAt = observedAt;

    auto known = byUID_.find(prepared.uid);
    if (known == byUID_.end()) {
        // An object seen for the first time takes its prepared states whole: nothing to compare.
        known = byUID_.emplace(prepared.uid, std::move(prepared.transitions)).first;
        seenByUID_.insert_or_assign(prepared.uid, std::move(prepared.keys));
    } else {
        auto& seen = seenByUID_[prepared.uid];
        const std::size_t before = known->second.size();
        for (auto& transition : prepared.transitions)
            if (seen.insert(transition.id.substr(prepared.uid.size() + 1)).second)
                known->second.push_back(std::move(transition));
        if (known->second.size() == before)
            return false;
    }

    auto& transitions = known->second;
    if (transitions.size() > maxTransitionsPerObject) {
        auto& seen = seenByUID_[prepared.uid];
        const auto excess = static_cast<std::ptrdiff_t>(transitions.size() - maxTransitionsPerObject);
        for (auto it = transitions.begin(); it != transitions.begin() + excess; ++it)
            seen.erase(dedupKey(*it));
        transitions.erase(transitions.begin(), transitions.begin() + excess);
    }
    return true;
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
