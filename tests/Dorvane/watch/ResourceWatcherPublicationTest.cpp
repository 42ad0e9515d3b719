// Each publication's snapshot and diff, replayed as a table model would: removals from the last
// range down, insertions from the first range up, changed rows repainted. Every case runs with the
// publications built on the main thread and off it.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "DiffReplay.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace dorvane::watch;
using namespace dorvane::watch::testing;
using Kind = TableWatchEvent::Kind;
using dorvane::client::JSONValue;
using dorvane::testing::runFor;

namespace {

// What a table model shows: one entry per row, the id and the cells it painted.
struct ShownRow {
    std::string id;
    std::vector<JSONValue> cells;
    bool operator==(const ShownRow&) const = default;
};

std::vector<ShownRow> shown(const ResourceWatcher::RowSnapshot& snapshot)
{
    std::vector<ShownRow> out;
    for (const auto& row : snapshot)
        out.push_back({row->id, row->cells});
    return out;
}

// Replays `diff` on `model` and checks its shape on the way; the result must be the new snapshot.
void replay(std::vector<ShownRow>& model, const RowDiff& diff, const ResourceWatcher::RowSnapshot& now)
{
    const std::vector<ShownRow> before = model;
    for (std::size_t k = 1; k < diff.removed.size(); ++k)
        ASSERT_GT(diff.removed[k].first, diff.removed[k - 1].last() + 1) << "removed ranges ascend, apart";
    for (std::size_t k = 1; k < diff.inserted.size(); ++k)
        ASSERT_GT(diff.inserted[k].first, diff.inserted[k - 1].last() + 1) << "inserted ranges ascend, apart";
    replayRemovalsAndInsertions(model, diff, [&](std::size_t position) {
        return ShownRow{now[position]->id, now[position]->cells};
    });
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(model.size(), now.size());
    // Rows that stayed keep their ids; whatever they show anew must be named as changed.
    std::set<std::size_t> changed;
    for (const auto& range : diff.changed)
        for (std::size_t k = 0; k < range.count; ++k)
            changed.insert(range.first + k);
    for (std::size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(model[i].id, now[i]->id) << "position " << i;
        if (model[i].cells != now[i]->cells) {
            EXPECT_TRUE(changed.count(i)) << "row " << now[i]->id << " shows new cells without a change";
            model[i].cells = now[i]->cells;
        }
    }
    for (const auto& move : diff.moved) {
        ASSERT_LT(move.from, before.size());
        EXPECT_EQ(before[move.from].id, now[move.to]->id);
    }
}

TableRow row(const std::string& uid, const std::string& ns, const std::string& name, const std::string& cell = "x")
{
    return makeRow({uid, ns, name, {JSONValue(name), JSONValue(cell)}});
}

// Random rows and watch events over a key space of a few thousand names in a few namespaces, with
// the ids the store must hold after them.
struct RandomEvents {
    explicit RandomEvents(unsigned seed) : random(seed) {}

    TableRow freshRow(const std::string& uid, int cell)
    {
        const int n = int(random() % 4000);
        return row(uid, "ns-" + std::to_string(n % 7), "pod-" + std::to_string(n), std::to_string(cell));
    }
    std::vector<TableRow> initial(int count)
    {
        std::vector<TableRow> rows;
        for (; next < count; ++next) {
            rows.push_back(freshRow("u" + std::to_string(next), 0));
            ids.insert("u" + std::to_string(next));
        }
        return rows;
    }
    // An add, a delete, a change in place or a rename (which moves the row).
    void applyOne(ResourceWatcher& watcher, int window, int e)
    {
        std::vector<std::string> present(ids.begin(), ids.end());
        const std::string some = present[random() % present.size()];
        switch (random() % 4) {
        case 0: {
            const std::string uid = "u" + std::to_string(next++);
            watcher.apply(event(Kind::added, {freshRow(uid, e)}));
            ids.insert(uid);
            break;
        }
        case 1:
            watcher.apply(event(Kind::deleted, {row(some, "", "gone")}));
            ids.erase(some);
            break;
        case 2: {
            const auto held = watcher.row(some);
            watcher.apply(
                event(Kind::modified, {row(some, *held->namespaceName, held->name, "w" + std::to_string(window))}));
            break;
        }
        default:
            watcher.apply(event(Kind::modified, {freshRow(some, e)}));
        }
    }

    std::mt19937 random;
    std::set<std::string> ids;
    int next = 0;
};

// The parameter: whether publications are built off the main thread.
class ResourceWatcherPublicationTest : public ::testing::TestWithParam<bool> {
protected:
    ResourceWatcherPublicationTest() : main(io.get_executor())
    {
        environment.clock = clock.clock();
        environment.stream = WatchStreamEnvironment::standard();
        environment.backgroundRows = GetParam() ? 0 : std::numeric_limits<std::size_t>::max();
        watcher = ResourceWatcher::create(environment);
    }

    // Waits until the publication in progress, if any, has landed.
    void awaitLanding() { ASSERT_TRUE(runUntil(io, [&] { return !watcher->hasPendingPublication(); })); }
    void publish()
    {
        watcher->publish();
        awaitLanding();
    }

    static ResourceWatcher::Snapshot snapshotOf(const std::vector<TableRow>& rows)
    {
        ResourceWatcher::Snapshot snapshot;
        for (const auto& r : rows) {
            auto item = ResourceWatcher::RowItem::from(r);
            snapshot.put(std::make_shared<const ResourceWatcher::RowItem>(*item));
        }
        return snapshot;
    }
    void list(const std::vector<TableRow>& rows)
    {
        watcher->applySnapshot(snapshotOf(rows), nameColumns(), "1");
        awaitLanding();
    }
    // A relist of the store as it is, with its last row changed and its first dropped; it lands in
    // turn, not now.
    void relistChangingOne(std::set<std::string>& ids)
    {
        std::vector<TableRow> relisted;
        const std::string dropped = *ids.begin();
        for (const auto& id : ids) {
            const auto held = watcher->row(id);
            const std::string cell = id == *ids.rbegin() ? "relisted" : *held->cells[1].string();
            if (id != dropped)
                relisted.push_back(row(id, *held->namespaceName, held->name, cell));
        }
        ids.erase(dropped);
        watcher->applySnapshot(snapshotOf(relisted), nameColumns(), "2");
    }

    // The rows the store holds, in display order: what every snapshot must equal.
    std::vector<std::string> storedOrder(const std::set<std::string>& ids) const
    {
        std::vector<ResourceWatcher::Row> rows;
        for (const auto& id : ids)
            rows.push_back(watcher->row(id));
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return ResourceWatcher::RowOrder::before(*a, *b); });
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r->id);
        return out;
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    ManualClock clock;
    ResourceWatcher::Environment environment;
    std::shared_ptr<ResourceWatcher> watcher;
};

TEST_P(ResourceWatcherPublicationTest, EachBatchReplaysOntoThePreviousSnapshot)
{
    struct Case {
        const char* what;
        std::vector<TableWatchEvent> batch;
        RowDiff expected;
    };
    const std::vector<TableRow> initial = {row("u-a", "ns", "a"), row("u-b", "ns", "b"), row("u-c", "ns", "c"),
                                           row("u-d", "ns", "d"), row("u-e", "ns", "e")};
    const std::vector<Case> cases = {
        {"rows added at the start, between and at the end",
         {event(Kind::added, {row("u-0", "alpha", "x")}), event(Kind::added, {row("u-bb", "ns", "bb")}),
          event(Kind::added, {row("u-z", "ns", "z")})},
         {{}, {{0, 1}, {3, 1}, {7, 1}}, {}, {}}},
        {"adjacent rows deleted, and the last",
         {event(Kind::deleted, {row("u-b", "ns", "b")}), event(Kind::deleted, {row("u-c", "ns", "c")}),
          event(Kind::deleted, {row("u-e", "ns", "e")})},
         {{{1, 2}, {4, 1}}, {}, {}, {}}},
        {"cells modified in place; a label alone repaints nothing",
         {event(Kind::modified, {row("u-b", "ns", "b", "new")}), event(Kind::modified, {row("u-c", "ns", "c", "new")}),
          event(Kind::modified, {makeRow({"u-e", "ns", "e", {JSONValue("e"), JSONValue("x")}, {{"labels", {{"k", "v"}}}}})})},
         {{}, {}, {{1, 2}}, {}}},
        {"deleted and recreated under the same name",
         {event(Kind::deleted, {row("u-c", "ns", "c")}), event(Kind::added, {row("u-c2", "ns", "c", "fresh")})},
         {{{2, 1}}, {{2, 1}}, {}, {}}},
        {"a sort key change moves the row",
         {event(Kind::modified, {row("u-a", "ns", "da")})},
         {{{0, 1}}, {{3, 1}}, {}, {{0, 3}}}},
        {"added and deleted within the window",
         {event(Kind::added, {row("u-q", "ns", "q")}), event(Kind::deleted, {row("u-q", "ns", "q")})},
         {}},
        {"everything at once",
         {event(Kind::deleted, {row("u-a", "ns", "a")}), event(Kind::added, {row("u-ab", "ns", "ab")}),
          event(Kind::modified, {row("u-d", "ns", "d", "new")}), event(Kind::modified, {row("u-e", "ns", "0e")}),
          event(Kind::deleted, {row("u-ghost", "ns", "ghost")})},
         {{{0, 1}, {4, 1}}, {{0, 2}}, {{4, 1}}, {{4, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watcher = ResourceWatcher::create(environment);
        list(initial);
        auto model = shown(watcher->rows());
        const auto previous = watcher->snapshot();
        for (const auto& e : c.batch)
            watcher->apply(e);
        publish();
        EXPECT_EQ(watcher->diff().removed, c.expected.removed);
        EXPECT_EQ(watcher->diff().inserted, c.expected.inserted);
        EXPECT_EQ(watcher->diff().changed, c.expected.changed);
        EXPECT_EQ(watcher->diff().moved, c.expected.moved);
        replay(model, watcher->diff(), watcher->rows());
        EXPECT_EQ(shown(*previous).size(), initial.size()) << "a held snapshot never changes";
    }
}

TEST_P(ResourceWatcherPublicationTest, ListingsAndRestartsReplayToo)
{
    list({row("u-a", "ns", "a"), row("u-b", "ns", "b")});
    EXPECT_EQ(watcher->diff().inserted, (std::vector<RowDiff::Range>{{0, 2}}));
    auto model = shown(watcher->rows());

    // A relist that drops one row, changes one and brings a new one.
    list({row("u-b", "ns", "b", "relisted"), row("u-c", "ns", "c")});
    replay(model, watcher->diff(), watcher->rows());
    EXPECT_EQ(watcher->diff().removed, (std::vector<RowDiff::Range>{{0, 1}}));
    EXPECT_EQ(watcher->diff().changed, (std::vector<RowDiff::Range>{{0, 1}}));

    // A restart empties the rows: one removal of everything.
    watcher->start(std::make_shared<ScriptedClient>(), {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {}, {}},
                   "ns", std::nullopt, std::nullopt);
    replay(model, watcher->diff(), watcher->rows());
    EXPECT_TRUE(model.empty());
    watcher->stop();
}

// Many windows of random adds, deletes, modifications and renames over enough rows to span many
// chunks of the snapshot: every diff replays, and every snapshot is the store in display order.
TEST_P(ResourceWatcherPublicationTest, RandomWindowsAlwaysReplay)
{
    RandomEvents random(20261215);
    std::set<std::string>& ids = random.ids;
    list(random.initial(1500));
    auto model = shown(watcher->rows());
    for (int window = 0; window < 60; ++window) {
        const int events = 1 + int(random.random() % (window % 5 == 0 ? 400 : 12));
        for (int e = 0; e < events; ++e)
            random.applyOne(*watcher, window, e);
        publish();
        ASSERT_NO_FATAL_FAILURE(replay(model, watcher->diff(), watcher->rows())) << "window " << window;
        std::vector<std::string> published;
        for (const auto& r : watcher->rows())
            published.push_back(r->id);
        ASSERT_EQ(published, storedOrder(ids)) << "window " << window;
        for (const auto& r : watcher->rows())
            ASSERT_EQ(r, watcher->row(r->id)) << "window " << window << ": a stale row was published";
        for (std::size_t i = 0; i < watcher->rows().size(); i += 97)
            ASSERT_EQ(watcher->rows().position(*watcher->rows()[i]), i);
    }
}

// Windows published while the one before is still being built, and relists in between: every
// publication lands once, in order (each diff replays onto the snapshot before it, as a model
// follows them), and once all have landed the snapshot is the store rebuilt in display order.
TEST_P(ResourceWatcherPublicationTest, PublicationsRacingABuildLandInOrderOnce)
{
    RandomEvents random(20261216);
    std::set<std::string>& ids = random.ids;
    list(random.initial(800));
    auto model = shown(watcher->rows());
    std::shared_ptr<const ResourceWatcher::RowSnapshot> followed = watcher->snapshot();
    int landings = 0;
    watcher->rowsChanged.connect([&] {
        ++landings;
        EXPECT_NE(watcher->snapshot(), followed) << "a publication landed twice";
        followed = watcher->snapshot();
        replay(model, watcher->diff(), watcher->rows());
    });
    int publications = 0;
    for (int window = 0; window < 80; ++window) {
        for (int e = 1 + int(random.random() % 40); e > 0; --e)
            random.applyOne(*watcher, window, e);
        if (window % 9 == 4)
            relistChangingOne(ids);
        else
            watcher->publish();
        ++publications;
        // Sometimes the main thread gets to take a landing in before the next window.
        if (random.random() % 3 == 0)
            drain(io);
    }
    awaitLanding();
    ASSERT_FALSE(HasFailure());
    EXPECT_LE(landings, publications);
    EXPECT_GE(landings, 1);
    std::vector<std::string> published;
    for (const auto& r : watcher->rows()) {
        published.push_back(r->id);
        EXPECT_EQ(r, watcher->row(r->id));
    }
    EXPECT_EQ(published, storedOrder(ids));
    EXPECT_EQ(shown(watcher->rows()), model);
}

// Every change batch carries on from the one before: one generation on, each id last touched in
// the generation of its newest change, whether its build had others waiting behind it, followed a
// relist or a window that changed nothing a table shows, or came after a restart.
TEST_P(ResourceWatcherPublicationTest, EachChangeBatchCarriesOnFromTheOneBefore)
{
    RandomEvents random(20261217);
    std::set<std::string>& ids = random.ids;
    list(random.initial(600));
    ResourceWatcher::ChangeBatch expected = watcher->changes();
    bool restarting = false;
    int batches = 0;
    // Stretches of windows that ended with the main thread waiting for their landing, after at least
    // one window that changed rows: each one lands at least one batch, however fast the builds run.
    int settled = 0;
    bool unsettled = false;
    watcher->changesChanged.connect([&] {
        const auto& now = watcher->changes();
        if (restarting) {
            EXPECT_EQ(now.generation, expected.generation) << "generations keep rising across restarts";
            EXPECT_TRUE(now.kinds.empty());
            EXPECT_TRUE(now.lastTouched.empty());
            expected = now;
            return;
        }
        ++batches;
        ASSERT_EQ(now.generation, expected.generation + 1);
        ASSERT_FALSE(now.kinds.empty());
        for (const auto& [id, kind] : now.kinds) {
            if (kind == ResourceWatcher::RowChangeKind::deleted)
                expected.lastTouched.erase(id);
            else
                expected.lastTouched[id] = now.generation;
        }
        expected.generation = now.generation;
        EXPECT_EQ(now.lastTouched, expected.lastTouched) << "generation " << now.generation;
    });
    for (int window = 0; window < 90; ++window) {
        if (window == 45) {
            restarting = true;
            watcher->start(std::make_shared<ScriptedClient>(),
                           {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {}, {}}, "ns", std::nullopt,
                           std::nullopt);
            watcher->stop();
            restarting = false;
            ids.clear();
            list(random.initial(random.next + 600));
            unsettled = false; // the restart dropped what had not landed
            continue;
        }
        if (window % 7 == 3) {
            // Only what no table shows: some rows again as they are.
            int k = 0;
            for (const auto& id : ids) {
                if (k++ % 50 != 0)
                    continue;
                const auto held = watcher->row(id);
                const std::string cell = *held->cells[1].string();
                watcher->apply(event(Kind::modified, {row(id, *held->namespaceName, held->name, cell)}));
            }
        } else {
            for (int e = 1 + int(random.random() % 40); e > 0; --e)
                random.applyOne(*watcher, window, e);
            unsettled = true;
        }
        if (window % 11 == 5) {
            relistChangingOne(ids);
            unsettled = true;
        } else {
            watcher->publish();
        }
        // Sometimes the main thread takes the landing in before the next window; otherwise the next
        // windows' changes wait behind the build in flight and follow it as one batch.
        if (random.random() % 3 == 0) {
            awaitLanding();
            settled += std::exchange(unsettled, false) ? 1 : 0;
        }
    }
    awaitLanding();
    settled += unsettled ? 1 : 0;
    EXPECT_GE(batches, settled);
    EXPECT_GT(settled, 20) << "too few batches to show that each carries on from the one before";
}

// A restart while a publication is being built: the rows empty at once and the build never lands.
TEST_P(ResourceWatcherPublicationTest, RestartDropsTheBuildInFlight)
{
    list({row("u-a", "ns", "a"), row("u-b", "ns", "b")});
    auto model = shown(watcher->rows());
    watcher->rowsChanged.connect([&] { replay(model, watcher->diff(), watcher->rows()); });
    watcher->apply(event(Kind::added, {row("u-c", "ns", "c")}));
    watcher->publish();
    watcher->start(std::make_shared<ScriptedClient>(), {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {}, {}},
                   "ns", std::nullopt, std::nullopt);
    watcher->stop();
    EXPECT_TRUE(model.empty());
    EXPECT_FALSE(watcher->hasPendingPublication());
    runFor(io, std::chrono::milliseconds(100));
    EXPECT_TRUE(watcher->rows().empty());
    EXPECT_TRUE(model.empty());
}

// Stopping keeps a build in flight: its rows are already out of the store's change record, so
// dropping it would leave them unpublished for good.
TEST_P(ResourceWatcherPublicationTest, StopLetsTheBuildInFlightLand)
{
    list({row("u-a", "ns", "a")});
    watcher->apply(event(Kind::added, {row("u-b", "ns", "b")}));
    watcher->publish();
    watcher->stop();
    awaitLanding();
    ASSERT_EQ(watcher->rows().size(), 2u);
    watcher->apply(event(Kind::modified, {row("u-b", "ns", "b", "new")}));
    publish();
    EXPECT_EQ(watcher->diff().changed, (std::vector<RowDiff::Range>{{1, 1}}));
}

// A watcher dropped while its publication is being built: the build ends with it, lands nowhere
// and lets go of every row it held.
TEST_P(ResourceWatcherPublicationTest, WatcherDestroyedWithABuildInFlight)
{
    list({row("u-a", "ns", "a"), row("u-b", "ns", "b")});
    std::weak_ptr<const ResourceWatcher::RowItem> held = watcher->row("u-a");
    for (int i = 0; i < 50; ++i)
        watcher->apply(event(Kind::added, {row("u-n" + std::to_string(i), "ns", "n" + std::to_string(i))}));
    watcher->apply(event(Kind::deleted, {row("u-a", "ns", "a")}));
    watcher->publish();
    io.poll(); // the build starts on its strand
    std::weak_ptr<ResourceWatcher> gone = watcher;
    watcher.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(runUntil(io, [&] { return held.expired(); })) << "the build kept a row of a watcher that is gone";
    drain(io);
}

INSTANTIATE_TEST_SUITE_P(BuiltOnOrOffTheMainThread, ResourceWatcherPublicationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OffMain" : "OnMain"; });

} // namespace
