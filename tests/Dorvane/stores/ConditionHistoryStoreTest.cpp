/*
 * Checks a store that keeps, per object UID, the condition states it has seen, each with the time
 * of its first observation. record() and the pair prepare() and recordAll() feed it; byUID() shows
 * the states in the order they were recorded, transitions() the same states sorted by time, and
 * seenByUID() the keys that stop a known state from being added again. States and keys are trimmed
 * together at one hundred per object. The changed signal is counted to show that calls which add
 * nothing stay silent.
 */
#include "Dorvane/stores/ConditionHistoryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dorvane::ConditionHistoryStore;
using dorvane::ConditionTransition;
using Time = ConditionTransition::Time;
using Condition = ConditionHistoryStore::ObservedCondition;
using namespace std::chrono_literals;

namespace {

// Turns seconds since the clock's epoch into a Time. The cast goes through a double so that
// fractions survive, as in at(1700000000.5), which one of the tests needs as a state different
// from the whole second.
Time at(double seconds)
{
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)));
}

// The type and reason are fixed, so two calls with equal arguments describe the same state, and a
// test changes one part at a time through the arguments.
Condition ready(std::string status, std::optional<Time> transition = at(1700000000),
                std::optional<std::string> message = std::nullopt)
{
    return {"Ready", std::move(status), std::string("Reason"), std::move(message), transition};
}

// A condition record of another type with the same five fields, as the detail views hand them in.
struct DetailCondition {
    std::string type;
    std::string status;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<Time> lastTransitionTime;
    // The extra field has no counterpart in the store's own condition type. record() must accept
    // the struct anyway, and the value does not show up in the expected id.
    std::string resource;
};

// Keeps the order it is given, so comparing the result checks the sorting as well as the content.
std::vector<std::string> ids(const std::vector<ConditionTransition>& transitions)
{
    std::vector<std::string> out;
    for (const auto& t : transitions)
        out.push_back(t.id);
    return out;
}

} // namespace

TEST(ConditionHistoryStore, RecordsUnseenStatesOnceAndNotifiesOnlyWhenSomethingWasAdded)
{
    ConditionHistoryStore store;
    int notifications = 0;
    store.changed.connect([&] { ++notifications; });

    // The state is repeated once inside a single call and once in a later call, and neither repeat
    // counts.
    store.record("u", {ready("True"), ready("True")}, at(10));
    store.record("u", {ready("True")}, at(20));

    ASSERT_EQ(store.transitions("u").size(), 1u);
    // The id joins UID, type, status, reason, message and transition time with bars. The missing
    // message leaves an empty part, hence the two bars in a row.
    EXPECT_EQ(store.transitions("u")[0].id, "u|Ready|True|Reason||1700000000.0");
    // Seeing the state again at 20 does not move the observation time, which stays at 10.
    EXPECT_EQ(store.transitions("u")[0].observedAt, at(10));
    EXPECT_EQ(notifications, 1);
}

TEST(ConditionHistoryStore, AChangeOfAnyPartIsANewStateAndKeysArePerObject)
{
    ConditionHistoryStore store;
    store.record("u", {ready("True")}, at(10));
    store.record("u", {ready("True", at(1700000000), std::string("now with a message"))}, at(20));
    store.record("u", {ready("True", at(1700000000.5))}, at(30));
    store.record("v", {ready("True")}, at(40));

    EXPECT_EQ(ids(store.transitions("u")),
              (std::vector<std::string>{"u|Ready|True|Reason||1700000000.0",
                                        "u|Ready|True|Reason|now with a message|1700000000.0",
                                        "u|Ready|True|Reason||1700000000.5"}));
    EXPECT_EQ(store.transitions("v").size(), 1u);
}

TEST(ConditionHistoryStore, SortsByTransitionTimeOrObservationTimeKeepingRecordedOrderOnTies)
{
    ConditionHistoryStore store;
    // NoTime has no transition time and is placed by its observation at 300, between the two at
    // 100 and B at 500. Its id still says 0.0, so the fallback serves the sorting alone. A and Tie
    // share 100 and keep the order in which they were given.
    store.record("u",
                 {Condition{"B", "True", {}, {}, at(500)}, Condition{"NoTime", "False", {}, {}, std::nullopt},
                  Condition{"A", "True", {}, {}, at(100)}, Condition{"Tie", "True", {}, {}, at(100)}},
                 at(300));

    EXPECT_EQ(ids(store.transitions("u")),
              (std::vector<std::string>{"u|A|True|||100.0", "u|Tie|True|||100.0", "u|NoTime|False|||0.0",
                                        "u|B|True|||500.0"}));
}

TEST(ConditionHistoryStore, KeepsTheNewestHundredAndForgetsTheKeysOfTrimmedStates)
{
    ConditionHistoryStore store;
    std::vector<Condition> first;
    for (int i = 0; i < 100; ++i)
        first.push_back({"T", std::to_string(i), {}, {}, at(i)});
    store.record("u", first, at(1000));
    store.record("u", {Condition{"T", "new1", {}, {}, at(200)}, Condition{"T", "new2", {}, {}, at(201)},
                       Condition{"T", "new3", {}, {}, at(202)}},
                 at(2000));

    // 100 states plus 3 make 103, so the states "0", "1" and "2" go and "3" becomes the front. The
    // keys have to shrink along with them.
    const auto& stored = store.byUID().at("u");
    ASSERT_EQ(stored.size(), 100u);
    EXPECT_EQ(stored.front().status, "3");
    EXPECT_EQ(store.seenByUID().at("u").size(), 100u);

    // A trimmed state seen again is a new transition with the later observation time.
    store.record("u", {first[0]}, at(3000));
    ASSERT_EQ(store.byUID().at("u").size(), 100u);
    // State "0" has the oldest transition time of all and still lands at the back: byUID() keeps
    // the recorded order, and trimming takes from its front. "3" therefore goes this time and "4"
    // moves up.
    EXPECT_EQ(store.byUID().at("u").back().status, "0");
    EXPECT_EQ(store.byUID().at("u").back().observedAt, at(3000));
    EXPECT_EQ(store.byUID().at("u").front().status, "4");
}

TEST(ConditionHistoryStore, IgnoresAnEmptyUIDOrListAndResetEmptiesEverything)
{
    ConditionHistoryStore store;
    int notifications = 0;
    store.changed.connect([&] { ++notifications; });
    store.record("", {ready("True")}, at(1));
    store.record("u", std::vector<Condition>{}, at(1));
    // Neither call may leave even an empty entry behind.
    EXPECT_TRUE(store.byUID().empty());
    EXPECT_EQ(notifications, 0);

    store.record("u", {ready("True")}, at(1));
    store.reset();
    EXPECT_TRUE(store.transitions("u").empty());
    EXPECT_TRUE(store.seenByUID().empty());
    // One notification for the recorded state and one for the reset.
    EXPECT_EQ(notifications, 2);
}

TEST(ConditionHistoryStore, AcceptsAnyConditionRecordWithTheFiveFields)
{
    ConditionHistoryStore store;
    std::vector<DetailCondition> conditions{{"Ready", "False", "KubeletNotReady", "down", at(5), "Node"}};
    store.record("node-1", conditions, at(9));
    ASSERT_EQ(store.transitions("node-1").size(), 1u);
    EXPECT_EQ(store.transitions("node-1")[0].id, "node-1|Ready|False|KubeletNotReady|down|5.0");
    EXPECT_EQ(store.transitions("node-1")[0].transitionTime, at(5));
}

// A batch keeps what one record per object would keep, duplicates, known states, trimming and
// empty UIDs alike, and tells its listeners once, or not at all when it added nothing.
TEST(ConditionHistoryStore, ABatchKeepsWhatSingleRecordsKeepAndNotifiesOnce)
{
    // 104 states, four more than the store keeps for one object. Cut in different places, they
    // serve both the "full" and the "large" case.
    std::vector<Condition> many;
    for (int i = 0; i < 104; ++i)
        many.push_back({"T", std::to_string(i), {}, {}, at(i)});
    const std::vector<std::pair<std::string, std::vector<Condition>>> earlier{
        {"known", {ready("True")}}, {"full", std::vector<Condition>(many.begin(), many.begin() + 100)}};
    const std::vector<std::pair<std::string, std::vector<Condition>>> batch{
        {"known", {ready("True"), ready("False"), ready("False")}}, // one known, one new given twice
        {"full", std::vector<Condition>(many.begin() + 98, many.end())}, // two known, four over the cap
        {"new", {ready("True"), Condition{"Synced", "True", {}, {}, std::nullopt}}},
        {"", {ready("True")}},
        {"none", {}},
        {"large", many}};

    ConditionHistoryStore single;
    ConditionHistoryStore batched;
    // Both stores start from the same history. The listener is connected only afterwards, so these
    // records are not counted.
    for (auto* store : {&single, &batched})
        for (const auto& [uid, conditions] : earlier)
            store->record(uid, conditions, at(10));
    int notifications = 0;
    batched.changed.connect([&] { ++notifications; });

    std::vector<ConditionHistoryStore::PreparedConditions> prepared;
    for (const auto& [uid, conditions] : batch) {
        single.record(uid, conditions, at(20));
        // prepare() is called without a store, so it cannot know which states were seen before.
        // Sorting those out is left to recordAll().
        prepared.push_back(ConditionHistoryStore::prepare(uid, conditions, at(20)));
    }
    batched.recordAll(std::move(prepared));

    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(batched.byUID(), single.byUID());
    EXPECT_EQ(batched.seenByUID(), single.seenByUID());
    EXPECT_EQ(batched.byUID().at("known").size(), 2u);
    // "full" held 0 to 99 and is given 98 to 103. 98 and 99 are known, 100 to 103 are added, and 0
    // to 3 are trimmed, which leaves "4" in front.
    EXPECT_EQ(batched.byUID().at("full").front().status, "4");
    // All 104 states are new and arrive in one go, so the limit has to hold within a single batch
    // too.
    EXPECT_EQ(batched.byUID().at("large").size(), 100u);
    EXPECT_EQ(batched.seenByUID().at("large").size(), 100u);
    EXPECT_FALSE(batched.byUID().contains("none"));

    std::vector<ConditionHistoryStore::PreparedConditions> again;
    // "large" now holds 4 to 103, so 0 to 3 would be added again and would notify. "full" can
    // stay, since everything its batch brings, 98 to 103, is still stored.
    for (const auto& [uid, conditions] : batch)
        if (uid != "large") // its trimmed states would be new again
            again.push_back(ConditionHistoryStore::prepare(uid, conditions, at(30)));
    batched.recordAll(std::move(again));
    EXPECT_EQ(notifications, 1) << "a batch of nothing new tells nobody";
    EXPECT_EQ(batched.byUID(), single.byUID());
}
