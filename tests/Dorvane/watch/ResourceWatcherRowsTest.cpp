/*
 * Drives a ResourceWatcher by hand and checks what it publishes: the sorted rows, four revision
 * counters, the batch of changes, the columns and the resource version. Rows go in either as a
 * whole listing through applySnapshot, which publishes at once, or as watch events through apply,
 * which stores them at once and publishes when a delay has run out. The delay runs on a manual
 * clock and an io_context that the tests drain themselves, so no test sleeps. A test of events
 * therefore lists first, applies events, advances the clock, drains, and then reads the result.
 * RowItem and RowOrder are also tested on their own, for row ids and for sorting.
 */
#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/MainExecutor.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>


using namespace dorvane::watch;
using namespace dorvane::watch::testing;
using Kind = TableWatchEvent::Kind;
using Change = ResourceWatcher::RowChangeKind;
using dorvane::client::JSONValue;

namespace {

// Members are built in the order they are declared and destroyed in reverse, so the executor comes
// after the io_context it is made from, and the watcher goes away before the clock, executor and
// context it runs on.
class ResourceWatcherRowsTest : public ::testing::Test {
protected:
    ResourceWatcherRowsTest() : main(io.get_executor())
    {
        // The clock and stream have to be in place before create is given the environment; table
        // tests reuse this same environment to create a new watcher for each case.
        environment.clock = clock.clock();
        environment.stream = WatchStreamEnvironment::standard();
        watcher = ResourceWatcher::create(environment);
    }

    // Turns built rows into a snapshot the way a listing would. RowItem::from gives nothing for a
    // row without an object or a name, and its result is dereferenced unchecked here, so pass only
    // rows that have both.
    static ResourceWatcher::Snapshot snapshot(const std::vector<TableRow>& rows)
    {
        ResourceWatcher::Snapshot out;
        for (const auto& row : rows) {
            auto item = ResourceWatcher::RowItem::from(row);
            out.put(std::make_shared<const ResourceWatcher::RowItem>(*item));
        }
        return out;
    }

    // Applies the rows as a complete listing, so a row left out counts as deleted. The columns are
    // the same on each call, which keeps the column revision still across relists, and tests that
    // give no version can expect "10" afterwards.
    void list(const std::vector<TableRow>& rows, std::string version = "10")
    {
        watcher->applySnapshot(snapshot(rows), nameColumns(), version);
    }

    // Gives the published rows in display order as "namespace/name". An absent namespace becomes
    // empty text, so a cluster-scoped node-1 reads "/node-1".
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& row : watcher->rows())
            out.push_back(row->namespaceName.value_or("") + "/" + row->name);
        return out;
    }

    // Holds the four counters in the order store, display, order, generation, which the brace
    // lists in the tests rely on. It serves both for absolute values and for differences between
    // two readings.
    struct Revisions {
        std::int64_t store, display, order, generation;
        bool operator==(const Revisions&) const = default;
    };
    Revisions revisions() const
    {
        return {watcher->storeRevision(), watcher->displayRevision(), watcher->orderRevision(),
                watcher->changes().generation};
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    ManualClock clock;
    ResourceWatcher::Environment environment;
    std::shared_ptr<ResourceWatcher> watcher;
};

TEST_F(ResourceWatcherRowsTest, FirstListingPublishesSortedRowsWithoutAChangeBatch)
{
    // The rows come unsorted. The absent namespace sorts first, and names compare by bytes rather
    // than by alphabet: "Zeta" precedes "apple" because Z is 0x5A and a is 0x61, and the accented
    // name follows both.
    list({pod("team", "web"), pod("alpha", "Zeta"), pod("alpha", "apple"),
          makeRow({"uid-node", std::nullopt, "node-1", {}}), pod("alpha", "\u00e9clair")});
    EXPECT_EQ(names(), (std::vector<std::string>{"/node-1", "alpha/Zeta", "alpha/apple", "alpha/\u00e9clair",
                                                 "team/web"}));
    // A first listing moves store, display and order to 1 but leaves the generation at 0, because
    // there are no earlier rows to report changes against. The batch is empty for the same reason.
    EXPECT_EQ(revisions(), (Revisions{1, 1, 1, 0}));
    EXPECT_EQ(watcher->diagnostics().sorts, 1);
    EXPECT_EQ(watcher->diagnostics().publications, 1);
    EXPECT_TRUE(watcher->changes().kinds.empty());
    EXPECT_TRUE(watcher->changes().lastTouched.empty());
    EXPECT_EQ(watcher->resourceVersion(), "10");
    EXPECT_EQ(watcher->columnRevision(), 1);
}

// However a listing's rows came (in display order, out of it, or with an object listed twice), it
// is published in display order, holding the last version of a repeated object once.
TEST_F(ResourceWatcherRowsTest, ListingsPublishInDisplayOrderWithTheLastOfARepeatedObject)
{
    struct Case {
        const char* what;
        std::vector<TableRow> rows;
        std::vector<std::string> names;
        // The first cell shows which copy of a repeated object was kept, which names alone can't
        // tell. In the "repeated" case alpha/a is sent with "old" and later "new", and must come
        // out once, first in order, with "new".
        std::vector<std::string> firstCells;
    };
    const Case cases[] = {
        {"in order",
         {pod("alpha", "a", {"1"}), pod("alpha", "b", {"2"}), pod("team", "a", {"3"})},
         {"alpha/a", "alpha/b", "team/a"},
         {"1", "2", "3"}},
        {"out of order",
         {pod("team", "a", {"3"}), pod("alpha", "b", {"2"}), pod("alpha", "a", {"1"})},
         {"alpha/a", "alpha/b", "team/a"},
         {"1", "2", "3"}},
        {"repeated",
         {pod("alpha", "a", {"old"}), pod("alpha", "b", {"2"}), pod("alpha", "a", {"new"})},
         {"alpha/a", "alpha/b"},
         {"new", "2"}},
    };
    for (const auto& c : cases) {
        // A new watcher makes each case a first listing, so rows of the case before can't affect
        // it.
        watcher = ResourceWatcher::create(environment);
        list(c.rows);
        EXPECT_EQ(names(), c.names) << c.what;
        std::vector<std::string> firstCells;
        for (const auto& row : watcher->rows())
            firstCells.push_back(*row->cells.at(0).string());
        EXPECT_EQ(firstCells, c.firstCells) << c.what;
        EXPECT_EQ(watcher->rows().size(), c.names.size()) << c.what;
        // Lookup by id and the display list must give the same row; a repeated object must not
        // leave its older copy behind in either of them.
        for (const auto& row : watcher->rows())
            EXPECT_EQ(watcher->row(row->id), row) << c.what;
    }
}

TEST_F(ResourceWatcherRowsTest, DecomposedAndComposedNamesSortAlike)
{
    // "e" + combining acute sorts where the composed letter does: after every ASCII letter.
    list({pod("ns", "e\u0301a"), pod("ns", "f")});
    // By raw bytes the decomposed name would come first, since e (0x65) is below f (0x66). It
    // comes last, yet is still spelled as it was sent: composing affects the sort and not the
    // stored name.
    EXPECT_EQ(names(), (std::vector<std::string>{"ns/f", "ns/e\u0301a"}));
}

// The sort reads the keys' first bytes; wherever they tie or stop short it must still order as
// before() does: namespaces and names that share eight and sixteen bytes or end inside them,
// absent and empty namespaces, bytes above 0x7f, NUL, decomposed letters, and names told apart by
// their ids alone.
TEST(RowOrderSort, OrdersAsBeforeWhereverTheLeadingBytesTie)
{
    using namespace std::string_literals;
    // The entries of seven, eight and nine bytes sit on both sides of the eight-byte boundary, and
    // "abcdefgi" differs from "abcdefgh" in the eighth byte itself. The s suffix matters for
    // "a\0": without it the string would end at the NUL and equal "a".
    const std::vector<std::optional<std::string>> spaces = {
        std::nullopt, ""s, "a"s, "ab"s, "abcdefg"s, "abcdefgh"s, "abcdefghi"s, "abcdefgh-x"s, "abcdefgi"s,
        "team-1"s, "team-10"s, "caf\u00e9"s, "cafe\u0301"s, "a\0"s, "\xff"s};
    // The long names share their first sixteen bytes, "web-7d4b9c8f5-ab", and the first two differ
    // only in the nineteenth. The shorter ones end at byte 11, 12 or 14, inside that stretch.
    const std::vector<std::string> names = {
        "n", "web-7d4b9c8f5-abcde", "web-7d4b9c8f5-abcdf", "web-7d4b9c8f5-abcd", "web-7d4b9c8f5-",
        "web-7d4b9c8", "web-7d4b9c8f", "web-7d4b9c8g", "web-7d4b9c8f5-abcdefgh-1", "web-7d4b9c8f5-abcdefgh-2",
        "\u00e9t\u00e9", "e\u0301t\u00e9", "x\0"s, "x", "\xc3\xa9"};
    std::vector<Row> rows;
    // The uids run b0, a1, b2, a0, b1, a2 and then repeat. Each namespace takes thirty rows, a
    // multiple of three, so a given name gets the same uids in every namespace. Under the two
    // spellings of the accented namespace, "n" has b0 and a1 both times, so such rows can tie
    // completely.
    int serial = 0;
    for (const auto& space : spaces)
        for (const auto& name : names)
            for (const char* uid : {"b", "a"}) // one key, two ids
                rows.push_back(std::make_shared<const RowItem>(*RowItem::from(
                    makeRow({uid + std::to_string(serial++ % 3), space, name, {JSONValue(name)}}))));
    // The fixed seed gives the same shuffles on each run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 shuffle(44);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(rows.begin(), rows.end(), shuffle);
        // The expected order comes from a plain comparison sort with before(), applied to the same
        // shuffled input. RowOrder::sort may take any shortcut as long as it agrees with that.
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Row& a, const Row& b) { return RowOrder::before(*a, *b); });
        std::vector<Row> sorted = rows;
        RowOrder::sort(sorted);
        // This has to stop the test on a mismatch, because the loop below indexes both vectors by
        // the size of one.
        ASSERT_EQ(sorted.size(), expected.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // Rows of one key and one id may come in either order; none are told apart otherwise.
            EXPECT_FALSE(RowOrder::before(*sorted[i], *expected[i]) || RowOrder::before(*expected[i], *sorted[i]))
                << "place " << i << ": " << sorted[i]->namespaceKey() << "/" << sorted[i]->name << " "
                << sorted[i]->id << " where " << expected[i]->namespaceKey() << "/" << expected[i]->name << " "
                << expected[i]->id << " belongs";
        }
    }
}

TEST_F(ResourceWatcherRowsTest, EmptyFirstListingStillMovesDisplayRevision)
{
    list({});
    EXPECT_TRUE(watcher->rows().empty());
    // The counters match those of a first listing that has rows, so whoever follows the display
    // revision learns that the listing arrived even though there is nothing to show.
    EXPECT_EQ(revisions(), (Revisions{1, 1, 1, 0}));
}

TEST_F(ResourceWatcherRowsTest, RowIdsFallBackToNamespaceAndName)
{
    auto namespaced = ResourceWatcher::RowItem::from(makeRow({std::nullopt, "team", "web", {}}));
    auto clusterScoped = ResourceWatcher::RowItem::from(makeRow({std::nullopt, std::nullopt, "node-1", {}}));
    // An empty uid counts as no uid. Taken as it stands, it would give all such rows the same
    // empty id and they would replace one another.
    auto emptyUID = ResourceWatcher::RowItem::from(makeRow({"", "team", "web", {}}));
    ASSERT_TRUE(namespaced && clusterScoped && emptyUID);
    EXPECT_EQ(namespaced->id, "team/web");
    EXPECT_EQ(clusterScoped->id, "/node-1");
    EXPECT_EQ(emptyUID->id, "team/web");
    // A uid alone isn't enough: without a name there is no row. The same goes for a row that has
    // cells but no object.
    EXPECT_FALSE(ResourceWatcher::RowItem::from(makeRow({"u", "team", std::nullopt, {}})));
    TableRow noObject;
    noObject.cells = {JSONValue("x")};
    EXPECT_FALSE(ResourceWatcher::RowItem::from(noObject));
}

TEST_F(ResourceWatcherRowsTest, RelistsMoveOnlyTheCountersTheirChangesCall)
{
    struct Case {
        const char* what;
        std::vector<TableRow> relisted;
        Revisions moved; // added to the revisions after the first listing
        std::map<std::string, Change> kinds;
    };
    const std::vector<TableRow> original = {pod("ns", "a", {"a", "Running"}), pod("ns", "b", {"b", "Running"})};
    // The store revision moves on each relist, even an identical one. Display and generation move
    // when a cell changes, a deletion is requested or a row comes or goes, and order moves just
    // for the last of these. Changing "Running" to "Failed" thus gives {1, 1, 0, 1}, while a new
    // label gives {1, 0, 0, 0}.
    const std::vector<Case> cases = {
        {"identical", original, {1, 0, 0, 0}, {}},
        {"label only",
         {pod("ns", "a", {"a", "Running"}, {{"labels", {{"app", "web"}}}}), pod("ns", "b", {"b", "Running"})},
         {1, 0, 0, 0},
         {}},
        {"changed cell",
         {pod("ns", "a", {"a", "Failed"}), pod("ns", "b", {"b", "Running"})},
         {1, 1, 0, 1},
         {{"uid-ns-a", Change::modified}}},
        {"row added and row removed",
         {pod("ns", "a", {"a", "Running"}), pod("ns", "c", {"c", "Running"})},
         {1, 1, 1, 1},
         {{"uid-ns-b", Change::deleted}, {"uid-ns-c", Change::added}}},
        {"deletion requested",
         {pod("ns", "a", {"a", "Running"}, {{"deletionTimestamp", "2026-01-03T00:00:00Z"}}),
          pod("ns", "b", {"b", "Running"})},
         {1, 1, 0, 1},
         {{"uid-ns-a", Change::modified}}},
    };
    for (const auto& c : cases) {
        watcher = ResourceWatcher::create(environment);
        list(original);
        const auto before = revisions();
        list(c.relisted, "11");
        const auto after = revisions();
        EXPECT_EQ((Revisions{after.store - before.store, after.display - before.display, after.order - before.order,
                             after.generation - before.generation}),
                  c.moved)
            << c.what;
        std::map<std::string, Change> kinds(watcher->changes().kinds.begin(), watcher->changes().kinds.end());
        EXPECT_EQ(kinds, c.kinds) << c.what;
        // The first listing sorts once, and a relist sorts again only if the order moved. The
        // total is 2 for the row added and removed, and 1 for the other cases.
        EXPECT_EQ(watcher->diagnostics().sorts, 1 + c.moved.order) << c.what;
    }
}

TEST_F(ResourceWatcherRowsTest, MetadataOnlyChangeIsStoredWithoutBeingAChange)
{
    list({pod("ns", "a")});
    list({pod("ns", "a", {}, {{"labels", {{"tier", "gold"}}}})}, "11");
    // The new label is readable through the published rows although no batch announces it, so code
    // that waits for changes won't hear of it.
    EXPECT_EQ(watcher->rows().front()->metadata->labels.at("tier"), "gold");
    EXPECT_TRUE(watcher->changes().kinds.empty());
}

TEST_F(ResourceWatcherRowsTest, EventsWithinOneWindowBecomeOnePublication)
{
    list({pod("ns", "a")});
    int publications = 0;
    watcher->rowsChanged.connect([&] { ++publications; });
    // The window runs from the first event and later ones don't extend it. Events arrive at 0, 50
    // and 100 ms; at 149 ms nothing is published, and at 150 ms all three come out together. A
    // delay restarted by each event would still be waiting then.
    watcher->apply(event(Kind::added, {pod("ns", "b")}, "11"));
    drain(io);
    clock.advance(std::chrono::milliseconds(50));
    watcher->apply(event(Kind::modified, {pod("ns", "a", {"changed"})}, "12"));
    drain(io);
    clock.advance(std::chrono::milliseconds(50));
    watcher->apply(event(Kind::added, {pod("ns", "c")}, "13"));
    drain(io);
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(watcher->row("uid-ns-c")->name, "c"); // stored at once
    clock.advance(std::chrono::milliseconds(49));
    drain(io);
    EXPECT_EQ(publications, 0);
    clock.advance(std::chrono::milliseconds(1));
    drain(io);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"ns/a", "ns/b", "ns/c"}));
    EXPECT_EQ(watcher->changes().generation, 1);
    EXPECT_EQ(watcher->changes().kinds.size(), 3u);
    EXPECT_EQ(watcher->resourceVersion(), "13");
    EXPECT_FALSE(watcher->hasPendingPublication());

    watcher->apply(event(Kind::deleted, {pod("ns", "b")}));
    drain(io);
    clock.advance(std::chrono::milliseconds(150));
    drain(io);
    EXPECT_EQ(publications, 2);
    EXPECT_EQ(watcher->changes().generation, 2);
    EXPECT_EQ(watcher->changes().kinds.at("uid-ns-b"), Change::deleted);
    // A deleted id is dropped from lastTouched, so that map doesn't keep ids of rows that are
    // gone. The id of c stays at 1, the generation that last changed it.
    EXPECT_FALSE(watcher->changes().lastTouched.count("uid-ns-b"));
    EXPECT_EQ(watcher->changes().lastTouched.at("uid-ns-c"), 1);
}

TEST_F(ResourceWatcherRowsTest, ChangesWithinAWindowCombine)
{
    struct Case {
        const char* what;
        std::vector<TableWatchEvent> events;
        std::optional<Change> kind; // of uid-ns-x in the published batch
    };
    const std::vector<Case> cases = {
        {"added then deleted", {event(Kind::added, {pod("ns", "x")}), event(Kind::deleted, {pod("ns", "x")})},
         std::nullopt},
        {"added then modified",
         {event(Kind::added, {pod("ns", "x")}), event(Kind::modified, {pod("ns", "x", {"other"})})},
         Change::added},
        {"modified unknown id counts as added", {event(Kind::modified, {pod("ns", "x")})}, Change::added},
    };
    for (const auto& c : cases) {
        watcher = ResourceWatcher::create(environment);
        list({pod("ns", "a")});
        for (const auto& e : c.events)
            watcher->apply(e);
        drain(io);
        clock.advance(ResourceWatcher::publishDelay);
        drain(io);
        const auto& kinds = watcher->changes().kinds;
        if (c.kind) {
            ASSERT_TRUE(kinds.count("uid-ns-x")) << c.what;
            EXPECT_EQ(kinds.at("uid-ns-x"), *c.kind) << c.what;
            EXPECT_EQ(watcher->changes().lastTouched.at("uid-ns-x"), watcher->changes().generation) << c.what;
        } else {
            EXPECT_FALSE(kinds.count("uid-ns-x")) << c.what;
            EXPECT_EQ(watcher->changes().generation, 0) << c.what; // nothing left to publish as a change
            // The added row is gone again before the window ends, so there is no change to report,
            // but the window still publishes: order and display go from 1, set by the listing, to
            // 2.
            EXPECT_EQ(watcher->orderRevision(), 2) << c.what;
            EXPECT_EQ(watcher->displayRevision(), 2) << c.what;
        }
    }
}

TEST_F(ResourceWatcherRowsTest, DeletedThenReaddedWithinAWindowIsAdded)
{
    list({pod("ns", "x")});
    watcher->apply(event(Kind::deleted, {pod("ns", "x")}));
    watcher->apply(event(Kind::added, {pod("ns", "x")}));
    drain(io);
    clock.advance(ResourceWatcher::publishDelay);
    drain(io);
    // The id was there before the window and is there after it, but the batch says added, not
    // modified, so the new object isn't taken for an edit of the old one.
    EXPECT_EQ(watcher->changes().kinds.at("uid-ns-x"), Change::added);
}

TEST_F(ResourceWatcherRowsTest, BookmarkMovesOnlyTheResourceVersion)
{
    list({pod("ns", "a")});
    const auto before = revisions();
    TableWatchEvent bookmark;
    bookmark.kind = Kind::bookmark;
    bookmark.table = makeTable("99", {}, std::nullopt);
    // Makes the rows absent rather than an empty list, so that the event carries a version and
    // nothing else.
    bookmark.table->rows.reset();
    watcher->apply(bookmark);
    EXPECT_EQ(watcher->resourceVersion(), "99");
    EXPECT_FALSE(watcher->hasPendingPublication());
    // One second is well past the publish delay, so a publication wrongly scheduled by the
    // bookmark would show up in the revisions.
    clock.advance(std::chrono::seconds(1));
    drain(io);
    EXPECT_EQ(revisions(), before);
}

TEST_F(ResourceWatcherRowsTest, ResourceVersionFallsBackToTheLastRow)
{
    list({});
    // The event has no version of its own, so the last row's "7" is used. It replaces the
    // listing's "10", which shows that versions are taken as they come and not compared as
    // numbers.
    watcher->apply(event(Kind::added, {pod("ns", "a", {}, {{"resourceVersion", "5"}}),
                                       pod("ns", "b", {}, {{"resourceVersion", "7"}})}));
    EXPECT_EQ(watcher->resourceVersion(), "7");
}

TEST_F(ResourceWatcherRowsTest, ErrorEventsThrowAndChangeNothing)
{
    list({pod("ns", "a")});
    struct Case {
        std::optional<std::int32_t> code;
        std::optional<std::string> message;
        bool relist;
        std::string text;
    };
    // Code 410 asks for a relist and passes the message on unchanged. Other codes give a client
    // error with the text "HTTP code: message", where a missing or negative code becomes 0, as -3
    // does here. A missing message becomes "watch error" in both kinds.
    const std::vector<Case> cases = {
        {410, "too old resource version: 5 (9)", true, "too old resource version: 5 (9)"},
        {500, "etcd is sad", false, "HTTP 500: etcd is sad"},
        {std::nullopt, std::nullopt, false, "HTTP 0: watch error"},
        {-3, "negative", false, "HTTP 0: negative"},
        {410, std::nullopt, true, "watch error"},
    };
    for (const auto& c : cases) {
        try {
            watcher->apply(errorEvent(c.code, c.message));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ResourceWatcher::RelistNeeded& e) {
            EXPECT_TRUE(c.relist);
            EXPECT_EQ(e.message(), c.text);
        } catch (const dorvane::client::DynamicClientError& e) {
            EXPECT_FALSE(c.relist);
            EXPECT_EQ(e.description(), c.text);
        }
    }
    // An error event with no details at all must still throw, not pass as an event without rows.
    TableWatchEvent bare;
    bare.kind = Kind::error;
    EXPECT_THROW(watcher->apply(bare), dorvane::client::DynamicClientError);
    EXPECT_FALSE(watcher->hasPendingPublication());
    EXPECT_EQ(watcher->resourceVersion(), "10");
}

TEST_F(ResourceWatcherRowsTest, EventColumnsReplaceOnlyWhenGivenAndDifferent)
{
    list({pod("ns", "a")});
    auto e = event(Kind::added, {pod("ns", "b")});
    // An empty column list counts as not given; replacing the columns with it would leave the
    // cells without headings.
    e.table->columnDefinitions = std::vector<TableColumnDefinition>{};
    watcher->apply(e);
    EXPECT_EQ(watcher->columnRevision(), 1);
    EXPECT_EQ(watcher->columns(), nameColumns());
    auto wider = nameColumns();
    wider.push_back({"Age", "string", "", "age", 0});
    e.table->columnDefinitions = wider;
    watcher->apply(e);
    EXPECT_EQ(watcher->columnRevision(), 2); // before any publication
    EXPECT_EQ(watcher->columns(), wider);
    auto described = wider;
    // A different description alone makes the columns different, so the comparison covers more
    // than names and types.
    described[1].description = "another text";
    e.table->columnDefinitions = described;
    watcher->apply(e);
    EXPECT_EQ(watcher->columnRevision(), 3);
}

TEST_F(ResourceWatcherRowsTest, ListingDuringAWindowPublishesAtOnceAndCancelsTheWindow)
{
    list({pod("ns", "a")});
    watcher->apply(event(Kind::added, {pod("ns", "b")}));
    EXPECT_TRUE(watcher->hasPendingPublication());
    list({pod("ns", "a"), pod("ns", "b"), pod("ns", "c")}, "20");
    EXPECT_FALSE(watcher->hasPendingPublication());
    // Read after the listing has published. If the cancelled window still fired during the second
    // that follows, these counters would move again.
    const auto after = revisions();
    clock.advance(std::chrono::seconds(1));
    drain(io);
    EXPECT_EQ(revisions(), after);
    EXPECT_EQ(names(), (std::vector<std::string>{"ns/a", "ns/b", "ns/c"}));
    // The event had already stored b when the listing came, so comparing the listing with the
    // stored rows alone would find b unchanged. The pending addition has to be carried into the
    // listing's batch.
    EXPECT_EQ(watcher->changes().kinds.at("uid-ns-b"), Change::added);
}

// Real servers type pod Age and Restarts columns as "string" ("5m", "3 (5m ago)"): the row keeps
// the cells as sent and its age comes from the metadata, whatever the column type says.
TEST_F(ResourceWatcherRowsTest, PodColumnsAsRealServersTypeThem)
{
    const auto fixture = boost::json::parse(dorvane::kube::testing::fixtureText("table/printer-columns.json"));
    boost::json::object table{{"kind", "Table"},
                              {"apiVersion", "meta.k8s.io/v1"},
                              {"metadata", {{"resourceVersion", "77"}}},
                              {"columnDefinitions", fixture.at("/pods")}};
    boost::json::object meta{{"name", "web-0"},
                             {"namespace", "shop"},
                             {"uid", "u-1"},
                             {"creationTimestamp", "2026-12-15T03:00:00Z"}};
    // Cells match columns by position, so these nine values have to follow the order of the
    // fixture's pod columns.
    table["rows"] = boost::json::array{boost::json::object{
        {"cells", boost::json::array{"web-0", "1/1", "Running", "3 (5m ago)", "45m", "10.0.0.7", "node-a",
                                     "\u003cnone\u003e", "\u003cnone\u003e"}},
        {"object", {{"kind", "PartialObjectMetadata"}, {"apiVersion", "meta.k8s.io/v1"}, {"metadata", meta}}}}};
    // Unlike the tests that build their rows directly, this one goes through the JSON decoder, so
    // it also covers how the metadata and cells are read.
    const auto decoded = KubeTable::fromJSON(table);
    ResourceWatcher::Snapshot rows;
    for (const auto& row : *decoded.rows) {
        auto item = ResourceWatcher::RowItem::from(row);
        rows.put(std::make_shared<const ResourceWatcher::RowItem>(*item));
    }
    watcher->applySnapshot(std::move(rows), *decoded.columnDefinitions, decoded.metadata->resourceVersion);
    ASSERT_EQ(watcher->rows().size(), 1u);
    const auto& row = *watcher->rows().front();
    const auto& columns = watcher->columns();
    const auto age = std::find_if(columns.begin(), columns.end(), [](const auto& c) { return c.name == "Age"; });
    const auto restarts =
        std::find_if(columns.begin(), columns.end(), [](const auto& c) { return c.name == "Restarts"; });
    // Both columns must be found before their positions are used below, since the end iterator
    // would index past the last cell.
    ASSERT_NE(age, columns.end());
    ASSERT_NE(restarts, columns.end());
    EXPECT_EQ(age->type, "string");
    EXPECT_EQ(restarts->type, "string");
    EXPECT_EQ(*row.cells[restarts - columns.begin()].string(), "3 (5m ago)");
    EXPECT_EQ(*row.cells[age - columns.begin()].string(), "45m");
    // The creation time comes from creationTimestamp in the metadata, while the Age cell keeps its
    // text "45m" and isn't parsed into a time.
    ASSERT_TRUE(row.created);
    EXPECT_EQ(dorvane::kube::formatIso8601(*row.created), "2026-12-15T03:00:00Z");
}

} // namespace
