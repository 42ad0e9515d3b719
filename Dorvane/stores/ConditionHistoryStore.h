// The condition states seen per object during a session, for the detail views' timelines.
#pragma once

#include "Platform/async/Signal.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dorvane {

/// One distinct state of one status condition of an object, as first seen.
struct ConditionTransition {
    using Time = std::chrono::system_clock::time_point;

    std::string id; // the object UID, "|", then the state's dedup key
    std::string type;
    std::string status;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<Time> transitionTime; // as the server reported it
    Time observedAt;                   // when the state was first recorded

    friend bool operator==(const ConditionTransition&, const ConditionTransition&) = default;
};

/// Main thread only, but for `prepare`. Keeps at most `maxTransitionsPerObject` states per UID, in
/// memory only.
class ConditionHistoryStore {
public:
    using Time = ConditionTransition::Time;
    using Keys = std::set<std::string, std::less<>>;
    static constexpr std::size_t maxTransitionsPerObject = 100;

    /// The five fields of a status condition the store reads.
    struct ObservedCondition {
        std::string type;
        std::string status;
        std::optional<std::string> reason;
        std::optional<std::string> message;
        std::optional<Time> lastTransitionTime;
    };

    /// One object's conditions as the history keeps them, made without the store so that any thread
    /// can make them: the distinct states in the order given and their dedup keys.
    struct PreparedConditions {
        std::string uid;
        std::vector<ConditionTransition> transitions; // each id is the UID, "|", then its key
        Keys keys;
    };

    ConditionHistoryStore() = default;
    ConditionHistoryStore(const ConditionHistoryStore&) = delete;
    ConditionHistoryStore& operator=(const ConditionHistoryStore&) = delete;

    /// Appends the states of `conditions` not yet seen for `uid`, in the order given, observed at
    /// `observedAt`; trims the oldest beyond the cap. A call that adds nothing writes nothing and
    /// notifies nobody. An empty UID or list is ignored.
    void record(std::string_view uid, const std::vector<ObservedCondition>& conditions, Time observedAt);

    /// `conditions` of `uid` observed at `observedAt`, ready for `recordAll`. Touches no store.
    static PreparedConditions prepare(std::string_view uid, const std::vector<ObservedCondition>& conditions,
                                      Time observedAt);

    /// Records every object of `batch` as `record` does, and notifies once when any state was added,
    /// so that a listener re-reads once for the lot.
    void recordAll(std::vector<PreparedConditions> batch);

    /// The same for any list of condition records with the five fields (the detail views' conditions).
    template <typename Conditions>
        requires(!std::is_same_v<Conditions, std::vector<ObservedCondition>>)
    void record(std::string_view uid, const Conditions& conditions, Time observedAt)
    {
        std::vector<ObservedCondition> observed;
        for (const auto& condition : conditions)
            observed.push_back({condition.type, condition.status, condition.reason, condition.message,
                                condition.lastTransitionTime});
        record(uid, observed, observedAt);
    }

    /// The UID's transitions ordered by transition time (observation time when there is none);
    /// equal times keep their recorded order. Empty for a UID never recorded.
    std::vector<ConditionTransition> transitions(std::string_view uid) const;

    /// Forgets everything and notifies.
    void reset();

    const std::map<std::string, std::vector<ConditionTransition>, std::less<>>& byUID() const { return byUID_; }

    const std::map<std::string, Keys, std::less<>>& seenByUID() const { return seenByUID_; }

    /// Emitted on the main thread after every change of the history: one record, one batch or a reset.
    async::Signal<void()> changed;

private:
    // Adds the states of `prepared` not seen yet; whether it added any.
    bool merge(PreparedConditions&& prepared);

    std::map<std::string, std::vector<ConditionTransition>, std::less<>> byUID_;
    std::map<std::string, Keys, std::less<>> seenByUID_;
};

} // namespace dorvane
