// Each publication's snapshot and diff, replayed as a table model would: removals from the last
// range down, insertions from the first range up, changed rows repainted.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace dorvane::watch;
using namespace dorvane::watch::testing;
using Kind = TableWatchEvent::Kind;
using dorvane::client::JSONValue;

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
    for (auto range = diff.removed.rbegin(); range != diff.removed.rend(); ++range) {
        ASSERT_LE(range->first + range->count, model.size());
        model.erase(model.begin() + std::ptrdiff_t(range->first),
                    model.begin() + std::ptrdiff_t(range->first + range->count));
    }
    for (const auto& range : diff.inserted) {
        ASSERT_LE(range.first, model.size());
        for (std::size_t k = 0; k < range.count; ++k) {
            const auto& row = now[range.first + k];
            model.insert(model.begin() + std::ptrdiff_t(range.first + k), {row->id, row->cells});
        }
    }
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

class ResourceWatcherPublicationTest : public ::testing::Test {
protected:
    ResourceWatcherPublicationTest() : main(io.get_executor())
    {
        environment.clock = clock.clock();
        environment.stream = WatchStreamEnvironment::standard();
        watcher = ResourceWatcher::create(environment);
    }

    void list(const std::vector<TableRow>& rows)
    {
        ResourceWatcher::Snapshot snapshot;
        for (const auto& r : rows) {
            auto item = ResourceWatcher::RowItem::from(r);
            snapshot[item->id] = std::make_shared<const ResourceWatcher::RowItem>(*item);
        }
        watcher->applySnapshot(std::move(snapshot), nameColumns(), "1");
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

TEST_F(ResourceWatcherPublicationTest, EachBatchReplaysOntoThePreviousSnapshot)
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
        watcher->publish();
        EXPECT_EQ(watcher->diff().removed, c.expected.removed);
        EXPECT_EQ(watcher->diff().inserted, c.expected.inserted);
        EXPECT_EQ(watcher->diff().changed, c.expected.changed);
        EXPECT_EQ(watcher->diff().moved, c.expected.moved);
        replay(model, watcher->diff(), watcher->rows());
        EXPECT_EQ(shown(*previous).size(), initial.size()) << "a held snapshot never changes";
    }
}

TEST_F(ResourceWatcherPublicationTest, ListingsAndRestartsReplayToo)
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
TEST_F(ResourceWatcherPublicationTest, RandomWindowsAlwaysReplay)
{
    std::mt19937 random(20261215);
    std::set<std::string> ids;
    std::vector<TableRow> initial;
    int next = 0;
    const auto freshRow = [&](const std::string& uid, int cell) {
        const int n = int(random() % 4000);
        return row(uid, "ns-" + std::to_string(n % 7), "pod-" + std::to_string(n), std::to_string(cell));
    };
    for (; next < 1500; ++next) {
        initial.push_back(freshRow("u" + std::to_string(next), 0));
        ids.insert("u" + std::to_string(next));
    }
    list(initial);
    auto model = shown(watcher->rows());
    for (int window = 0; window < 60; ++window) {
        const int events = 1 + int(random() % (window % 5 == 0 ? 400 : 12));
        for (int e = 0; e < events; ++e) {
            std::vector<std::string> present(ids.begin(), ids.end());
            const std::string some = present[random() % present.size()];
            switch (random() % 4) {
            case 0: {
                const std::string uid = "u" + std::to_string(next++);
                watcher->apply(event(Kind::added, {freshRow(uid, e)}));
                ids.insert(uid);
                break;
            }
            case 1:
                watcher->apply(event(Kind::deleted, {row(some, "", "gone")}));
                ids.erase(some);
                break;
            case 2: {
                const auto held = watcher->row(some);
                watcher->apply(event(Kind::modified, {row(some, *held->namespaceName, held->name,
                                                          "w" + std::to_string(window))}));
                break;
            }
            default:
                watcher->apply(event(Kind::modified, {freshRow(some, e)})); // renamed: moves
            }
        }
        watcher->publish();
        ASSERT_NO_FATAL_FAILURE(replay(model, watcher->diff(), watcher->rows())) << "window " << window;
        std::vector<std::string> published;
        for (const auto& r : watcher->rows())
            published.push_back(r->id);
        ASSERT_EQ(published, storedOrder(ids)) << "window " << window;
        for (std::size_t i = 0; i < watcher->rows().size(); i += 97)
            ASSERT_EQ(watcher->rows().position(*watcher->rows()[i]), i);
    }
}

} // namespace
