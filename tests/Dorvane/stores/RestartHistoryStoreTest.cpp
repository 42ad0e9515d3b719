/*
 * Checks a store that turns successive pod lists into dates of container restarts. record() takes
 * a namespace, its pod list and the current time, compares restart counts with those remembered
 * from earlier calls, and adds stamps for a rise; restarts() then returns the dates per pod from a
 * given time on. State builds up inside a store, so many tests depend on the order of their
 * record() calls. The last two tests cover decoding the JSON pod list that supplies the items.
 */
#include "Dorvane/stores/RestartHistoryStore.h"

#include "Dorvane/client/DecodingError.h"
#include "Platform/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using dorvane::RestartHistoryStore;
using dorvane::RestartPodsList;
using Item = RestartPodsList::Item;
using Status = Item::ContainerStatus;
using Time = RestartHistoryStore::Time;
using namespace std::chrono_literals;

namespace {

const Time now = Time(std::chrono::seconds(1'800'000'000));

// Without runningSince the state stays unset, which gives a container that carries no time at all.
Status container(std::string name, std::optional<std::int64_t> count, std::optional<Time> runningSince = std::nullopt)
{
    Status status;
    status.name = std::move(name);
    status.restartCount = count;
    if (runningSince)
        status.state = Status::State{Status::State::Running{runningSince}};
    return status;
}

// The times go into lastState and leave state empty, so a caller can add a running state on top
// and let both compete.
Status terminated(std::string name, std::int64_t count, std::optional<Time> started, std::optional<Time> finished)
{
    Status status = container(std::move(name), count);
    status.lastState = Status::LastState{Status::LastState::Terminated{started, finished}};
    return status;
}

// Both container lists are set even when empty; a pod with no status has to be built by hand.
Item podItem(std::string uid, std::string name, std::vector<Status> containers, std::vector<Status> init = {})
{
    Item item;
    item.metadata = Item::Meta{std::move(name), std::move(uid)};
    item.status = Item::Status{std::move(containers), std::move(init)};
    return item;
}

// An unknown pod and a pod with no dates both come back empty. The default since hides stamps
// older than two hours, so the window test passes an earlier one.
std::vector<Time> datesOf(const RestartHistoryStore& store, const std::string& uid, std::string_view ns = "ns",
                          Time since = now - 2h)
{
    for (const auto& restarts : store.restarts(ns, since)) {
        if (restarts.uid == uid)
            return restarts.dates;
    }
    return {};
}

// Collects the "restarts" messages while it is alive. It changes the logger's shared sink and
// level, so the destructor resets both for the tests that follow.
struct CapturedLog {
    CapturedLog()
    {
        dorvane::log::setMinimumLevel(dorvane::log::Level::debug);
        dorvane::log::setSink([this](const dorvane::log::Record& record) {
            if (record.category == "restarts")
                lines.emplace_back(record.message);
        });
    }
    ~CapturedLog()
    {
        // The sink's lambda holds a pointer to this object, so it has to go before lines is
        // destroyed.
        dorvane::log::setSink({});
        dorvane::log::setMinimumLevel(dorvane::log::Level::info);
    }
    std::vector<std::string> lines;
};

} // namespace

TEST(RestartHistoryStore, FirstSightStampsOnceHoweverHighTheCountAndRisesStampEachRestart)
{
    RestartHistoryStore store;
    const Time started = now - 10min;
    // A count of 3 tells of three restarts, but the status carries a time for just the current
    // run, so first sight gives one stamp.
    store.record("ns", {podItem("u", "web", {container("app", 3, started)})}, now);
    EXPECT_EQ(datesOf(store, "u"), (std::vector<Time>{started}));

    const Time restarted = now - 1min;
    // From 3 to 5 is a rise of two: the new start time is added twice and the earlier stamp stays.
    store.record("ns", {podItem("u", "web", {container("app", 5, restarted)})}, now);
    EXPECT_EQ(datesOf(store, "u"), (std::vector<Time>{started, restarted, restarted}));

    // Unchanged, then falling: nothing; the lower count is remembered, so the next rise adds one.
    store.record("ns", {podItem("u", "web", {container("app", 5, restarted)})}, now);
    store.record("ns", {podItem("u", "web", {container("app", 1, restarted)})}, now);
    EXPECT_EQ(datesOf(store, "u").size(), 3u);
    store.record("ns", {podItem("u", "web", {container("app", 2, now)})}, now);
    EXPECT_EQ(datesOf(store, "u").size(), 4u);
}

TEST(RestartHistoryStore, ChoosesTheStampFromRunningThenTerminatedStartThenFinish)
{
    const Time running = now - 1min, tStart = now - 3min, tFinish = now - 2min;
    struct Case {
        const char* name;
        Status status;
        std::optional<Time> expected;
    };
    Status runningAndTerminated = terminated("c", 1, tStart, tFinish);
    runningAndTerminated.state = Status::State{Status::State::Running{running}};
    // tStart wins over tFinish although it is a minute older, so the choice goes by source and not
    // by the latest time.
    const std::vector<Case> cases{
        {"running wins", runningAndTerminated, running},
        {"terminated start before finish", terminated("c", 1, tStart, tFinish), tStart},
        {"finish alone", terminated("c", 1, std::nullopt, tFinish), tFinish},
        {"no time at first sight: no stamp", container("c", 1), std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh store makes each row a first sight; in a shared one the repeated count of 1
        // would be no rise and add nothing.
        RestartHistoryStore store;
        store.record("ns", {podItem("u", "p", {c.status})}, now);
        const auto dates = datesOf(store, "u");
        if (c.expected)
            EXPECT_EQ(dates, (std::vector<Time>{*c.expected})) << c.name;
        else
            EXPECT_TRUE(dates.empty()) << c.name;
    }
}

TEST(RestartHistoryStore, ARiseWithoutAnyTimeIsStampedNow)
{
    RestartHistoryStore store;
    // No time and no earlier count, so nothing is stamped, yet the 2 is remembered. The step to 3
    // is then a known rise and falls back to the now argument.
    store.record("ns", {podItem("u", "p", {container("c", 2)})}, now - 1min);
    EXPECT_TRUE(datesOf(store, "u").empty());
    store.record("ns", {podItem("u", "p", {container("c", 3)})}, now);
    EXPECT_EQ(datesOf(store, "u"), (std::vector<Time>{now}));
}

TEST(RestartHistoryStore, ABogusHugeRiseAppendsABoundedNumberOfStamps)
{
    RestartHistoryStore store;
    // The distance between these two is 2^64 - 1, too large for a signed 64-bit integer, so
    // plainly subtracting the counts would overflow. The first record carries no time and adds no
    // stamp, which leaves the rise alone to reach the cap.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    store.record("ns", {podItem("u", "p", {container("c", lowest)})}, now);
    store.record("ns", {podItem("u", "p", {container("c", highest, now)})}, now);
    EXPECT_EQ(datesOf(store, "u").size(), RestartHistoryStore::maxStampsPerRise);
}

TEST(RestartHistoryStore, KeepsOnlyStampsInsideTheWindowAndQueriesFromSinceInclusive)
{
    RestartHistoryStore store;
    const Time edge = now - RestartHistoryStore::window;
    store.record("ns",
                 {podItem("old", "a", {container("c", 1, edge - 1ms)}), podItem("edge", "b", {container("c", 1, edge)}),
                  podItem("recent", "c", {container("c", 1, now - 1h)})},
                 now);
    // A stamp exactly one window old is kept and one a millisecond older is dropped. Both queries
    // reach an hour past the edge, so an empty answer comes from the store's window and not from
    // since.
    EXPECT_TRUE(datesOf(store, "old", "ns", edge - 1h).empty());
    EXPECT_EQ(datesOf(store, "edge", "ns", edge - 1h), (std::vector<Time>{edge}));

    // The stamp equals since and is returned. The "edge" pod is still stored but has no date in
    // this range, and such pods are left out of the result.
    auto sinceOneHour = store.restarts("ns", now - 1h);
    ASSERT_EQ(sinceOneHour.size(), 1u);
    EXPECT_EQ(sinceOneHour[0], (RestartHistoryStore::PodRestarts{"recent", "c", {now - 1h}}));
}

TEST(RestartHistoryStore, APodMissingFromItsNamespacesListIsForgottenOtherNamespacesStay)
{
    RestartHistoryStore store;
    store.record("ns", {podItem("u", "p", {container("c", 3, now - 1min)})}, now);
    store.record("other", {podItem("w", "q", {container("c", 1, now - 1min)})}, now);

    // The list stands for the full state of its namespace, so an empty one clears "ns" and leaves
    // "other" alone.
    store.record("ns", {}, now);
    EXPECT_TRUE(store.restarts("ns", now - 2h).empty());
    EXPECT_EQ(store.restarts("other", now - 2h).size(), 1u);

    // Seen again, the pod starts without remembered counts: a first sight with one stamp.
    store.record("ns", {podItem("u", "p", {container("c", 3, now - 1min)})}, now);
    // Had the old count of 3 survived, the same count again would be no rise and leave no stamp.
    EXPECT_EQ(datesOf(store, "u").size(), 1u);
}

TEST(RestartHistoryStore, APodWithoutStatusKeepsItsRecordAndInitContainersCountByName)
{
    RestartHistoryStore store;
    store.record("ns", {podItem("u", "p", {container("app", 1, now - 5min)}, {container("init", 0)})}, now);
    Item bare;
    // The pod is still listed, just without a status, so its dates and counts are kept.
    bare.metadata = Item::Meta{"p", "u"};
    store.record("ns", {bare}, now);
    EXPECT_EQ(datesOf(store, "u").size(), 1u);

    store.record("ns", {podItem("u", "p", {container("app", 1, now - 5min)}, {container("init", 2, now - 4min)})}, now);
    // app stays at 1 and adds nothing, while init goes from 0 to 2 and adds two. Had the bare item
    // wiped the counts, init would be a first sight with a single stamp.
    EXPECT_EQ(datesOf(store, "u"), (std::vector<Time>{now - 5min, now - 4min, now - 4min}));
}

TEST(RestartHistoryStore, SkipsItemsWithoutNameOrUIDAndNotifiesPerStoredRecord)
{
    RestartHistoryStore store;
    int changes = 0;
    store.changed.connect([&] { ++changes; });
    Item nameless;
    nameless.metadata = Item::Meta{std::nullopt, "x"};
    store.record("ns", {nameless, Item{}, podItem("u", "p", {})}, now);
    EXPECT_EQ(changes, 1);
    store.reset();
    store.reset();
    // Each reset signals, the second one too although the store is already empty: 1 + 2 = 3.
    EXPECT_EQ(changes, 3);
}

TEST(RestartHistoryStore, LogsEachCountChangeWithThePreviousCount)
{
    CapturedLog log;
    RestartHistoryStore store;
    store.record("ns", {podItem("u", "web", {container("app", 0)})}, now);
    store.record("ns", {podItem("u", "web", {container("app", 0)})}, now);
    store.record("ns", {podItem("u", "web", {container("app", 1, Time(std::chrono::seconds(1'700'000'000)))})}, now);
    // First sight counts as a change from nil, even at 0, while the repeated 0 writes no pod line.
    // Stamps are printed in UTC.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "record ns=ns pods=1",
                             "pod=web/app prev=nil count=0 stamp=nil",
                             "record ns=ns pods=1",
                             "record ns=ns pods=1",
                             "pod=web/app prev=0 count=1 stamp=2023-11-14T22:13:20Z",
                         }));
}

TEST(RestartPodsList, DecodesThePodListFieldsTheHistoryReads)
{
    // Fields the history has no use for, such as labels and exitCode, do not disturb decoding, and
    // an explicit null reads as nullopt.
    const auto list = RestartPodsList::decode(R"({
      "kind": "PodList", "apiVersion": "v1", "metadata": {"resourceVersion": "12"},
      "items": [
        {"metadata": {"name": "web", "uid": "u1", "labels": {"a": "b"}},
         "status": {"phase": "Running",
           "containerStatuses": [{"name": "app", "restartCount": 4, "ready": true,
             "state": {"running": {"startedAt": "2025-01-31T14:25:01Z"}},
             "lastState": {"terminated": {"exitCode": 1, "startedAt": "2025-01-31T14:00:00.5Z",
                                          "finishedAt": null}}}],
           "initContainerStatuses": null}},
        {"metadata": null}
      ]})");
    ASSERT_EQ(list.items.size(), 2u);
    const auto& status = list.items[0].status->containerStatuses->at(0);
    EXPECT_EQ(status.restartCount, 4);
    EXPECT_EQ(status.state->running->startedAt, std::chrono::sys_days(std::chrono::year(2025) / 1 / 31) + 14h + 25min + 1s);
    EXPECT_EQ(status.lastState->terminated->startedAt,
              std::chrono::sys_days(std::chrono::year(2025) / 1 / 31) + 14h + 500ms);
    EXPECT_EQ(status.lastState->terminated->finishedAt, std::nullopt);
    EXPECT_EQ(list.items[0].status->initContainerStatuses, std::nullopt);
    EXPECT_EQ(list.items[1].metadata, std::nullopt);
}

TEST(RestartPodsList, RefusesAListWithoutItemsAWrongTypeOrABadDate)
{
    // A null items is refused like a missing one, unlike the optional fields inside an item, where
    // null is allowed. The count "3" is a string and is not converted.
    for (const char* body : {R"({"kind": "PodList"})", R"({"items": null})",
                             R"({"items": [{"status": {"containerStatuses": [{"restartCount": "3"}]}}]})",
                             R"({"items": [{"status": {"containerStatuses": [{"state": {"running":
                                 {"startedAt": "yesterday"}}}]}}]})"}) {
        EXPECT_THROW(RestartPodsList::decode(body), dorvane::client::DecodingError) << body;
    }
    try {
        RestartPodsList::decode(R"({"items": [{"status": {"containerStatuses": [{"state": {"running":
            {"startedAt": "2025-01-31 14:25:01"}}}]}}]})");
        // Without this, a decode that did not throw would skip the catch block and let the test
        // pass.
        ADD_FAILURE();
    } catch (const dorvane::client::DecodingError& e) {
        // A space in place of the T is enough to refuse the date, and the message quotes the text
        // as received.
        EXPECT_EQ(e.debugDescription(), "Expected ISO8601 date, got 2025-01-31 14:25:01");
    }
}
