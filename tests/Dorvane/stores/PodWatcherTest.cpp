// The pod watcher's store and line decoding, without a server.
#include "Dorvane/stores/PodWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "Platform/kube/models/DecodingError.h"
#include "tests/Dorvane/watch/DiffReplay.h"
#include "tests/Dorvane/watch/WatchTestSupport.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

using dorvane::PodWatcher;
using dorvane::PodWatchLine;
using State = PodWatcher::State;
namespace kube = dorvane::kube;
using dorvane::watch::testing::drain;
using dorvane::watch::testing::runUntil;

namespace {

kube::Pod pod(const std::string& name, const std::optional<std::string>& uid = std::nullopt,
              const std::string& phase = "Running")
{
    kube::Pod pod;
    pod.metadata.emplace();
    pod.metadata->name = name;
    pod.metadata->uid = uid;
    pod.status.emplace();
    pod.status->phase = phase;
    return pod;
}

PodWatchLine line(std::string type, std::optional<kube::Pod> pod, std::optional<std::string> version = std::nullopt)
{
    return PodWatchLine{std::move(type), pod ? std::make_shared<const kube::Pod>(std::move(*pod)) : nullptr,
                        std::nullopt, std::move(version)};
}

kube::PodList list(std::vector<kube::Pod> items, std::optional<std::string> version)
{
    kube::PodList list;
    if (version) {
        list.metadata.emplace();
        list.metadata->resourceVersion = version;
    }
    list.items = std::move(items);
    return list;
}

std::vector<std::string> names(const PodWatcher& watcher)
{
    std::vector<std::string> out;
    for (const auto& pod : watcher.pods())
        out.push_back(*pod->metadata->name);
    return out;
}

// Applies the watcher's last diff to the names a model shows; they must then be its pods' names.
void replayNames(std::vector<std::string>& model, const PodWatcher& watcher)
{
    dorvane::watch::testing::replayRemovalsAndInsertions(
        model, watcher.diff(), [&](std::size_t position) { return *watcher.pods()[position]->metadata->name; });
    ASSERT_EQ(model, names(watcher));
}

struct Counts {
    int state = 0, pods = 0, byName = 0, resourceVersion = 0, consumeTask = 0, namespaceName = 0;
};

// Counts the notifications of every property.
struct Notifications : Counts {
    explicit Notifications(PodWatcher& watcher)
    {
        connections.emplace_back(watcher.stateChanged.connect([this] { ++state; }));
        connections.emplace_back(watcher.podsChanged.connect([this] { ++pods; }));
        connections.emplace_back(watcher.byNameChanged.connect([this] { ++byName; }));
        connections.emplace_back(watcher.resourceVersionChanged.connect([this] { ++resourceVersion; }));
        connections.emplace_back(watcher.consumeTaskChanged.connect([this] { ++consumeTask; }));
        connections.emplace_back(watcher.namespaceChanged.connect([this] { ++namespaceName; }));
    }
    std::vector<boost::signals2::scoped_connection> connections;
};

// A watcher needs a main executor for its runs, though these tests never start one.
class PodWatcherStoreTest : public ::testing::Test {
protected:
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
};

// The parameter: whether publications are built off the main thread.
class PodWatcherPublicationTest : public PodWatcherStoreTest, public ::testing::WithParamInterface<bool> {
protected:
    static PodWatcher::Environment environment()
    {
        PodWatcher::Environment environment = PodWatcher::Environment::standard();
        environment.backgroundRows = GetParam() ? 0 : std::numeric_limits<std::size_t>::max();
        return environment;
    }
    void awaitLanding(const PodWatcher& watcher)
    {
        ASSERT_TRUE(runUntil(io, [&] { return !watcher.hasPendingPublication(); }));
    }
};

TEST(PodWatchLine, DecodesTheRecordedWatchResponse)
{
    // The chunked body: each chunk is one JSON line followed by the chunk's CRLF.
    std::istringstream body(dorvane::kube::testing::fixtureBody("watch/golden-watch-response-bookmark.http"));
    std::vector<PodWatchLine> lines;
    for (std::string text; std::getline(body, text);)
        if (text.starts_with("{"))
            lines.push_back(PodWatchLine::decodeLine(text));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, "ADDED");
    ASSERT_TRUE(lines[0].pod && lines[0].pod->metadata);
    EXPECT_EQ(lines[0].pod->metadata->name, "foobar");
    EXPECT_EQ(lines[0].pod->metadata->uid, "a1453396-7a5c-405a-93f9-ff44af8e7689");
    EXPECT_EQ(lines[0].resourceVersion, "217");
    EXPECT_FALSE(lines[0].status);
    EXPECT_EQ(lines[1].type, "BOOKMARK");
    EXPECT_FALSE(lines[1].pod);
    EXPECT_EQ(lines[1].resourceVersion, "964");
}

TEST(PodWatchLine, DecodesEachTypeAsItsObjectRequires)
{
    struct Case {
        const char* text;
        bool decodes;
        bool hasPod = false;
        bool hasStatus = false;
        std::optional<std::string> version = std::nullopt;
    };
    for (const auto& c : std::initializer_list<Case>{
             {R"({"type":"MODIFIED","object":{"metadata":{"name":"a","resourceVersion":"7"}}})", true, true, false, "7"},
             {R"({"type":"DELETED","object":{"metadata":{"name":"a"}},"extra":1})", true, true, false, std::nullopt},
             {R"({"type":"ERROR","object":{"kind":"Status","code":410,"message":"too old"}})", true, false, true,
              std::nullopt},
             {R"({"type":"BOOKMARK","object":{"metadata":{"resourceVersion":12}}})", true, false, false, std::nullopt},
             {R"({"type":"BOOKMARK","object":null})", true, false, false, std::nullopt},
             {R"({"type":"added","object":{"metadata":{"name":"a"}}})", true, false, false, std::nullopt},
             {R"({"type":"SOMETHING","object":[1,2]})", true, false, false, std::nullopt},
             {R"({"object":{"metadata":{"name":"a"}}})", false},
             {R"({"type":5,"object":{}})", false},
             {R"({"type":"ADDED"})", false},
             {R"({"type":"ADDED","object":null})", false},
             {R"({"type":"ADDED","object":{"metadata":{"name":7}}})", false},
             {R"({"type":"ERROR","object":"gone"})", false},
             {R"({"type":"ERROR","object":{"code":4294967296}})", false},
             {R"({"type":"ADDED","object":)", false},
         }) {
        std::optional<PodWatchLine> decoded;
        try {
            decoded = PodWatchLine::decodeLine(c.text);
        } catch (const kube::DecodingError&) {
        }
        ASSERT_EQ(decoded.has_value(), c.decodes) << c.text;
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->pod != nullptr, c.hasPod) << c.text;
        EXPECT_EQ(decoded->status.has_value(), c.hasStatus) << c.text;
        EXPECT_EQ(decoded->resourceVersion, c.version) << c.text;
    }
}

TEST_F(PodWatcherStoreTest, StartsIdleAndEmpty)
{
    PodWatcher watcher;
    EXPECT_EQ(watcher.state(), State::idle());
    EXPECT_TRUE(watcher.pods().empty());
    EXPECT_TRUE(watcher.byName().empty());
    EXPECT_FALSE(watcher.namespaceName());
    EXPECT_FALSE(watcher.consumeTask());
    EXPECT_FALSE(watcher.resourceVersion());
    EXPECT_EQ(watcher.pod("a"), nullptr);
}

TEST_F(PodWatcherStoreTest, ListKeepsNamedPodsInNameOrder)
{
    PodWatcher watcher;
    kube::Pod unnamed;
    unnamed.metadata.emplace();
    watcher.applyList(list({pod("web-b"), kube::Pod{}, pod("web-a", "1"), unnamed, pod("db", "2"),
                            pod("web-a", "3")},
                           "100"));
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"db", "web-a", "web-b"}));
    EXPECT_EQ(watcher.byName().size(), 3u);
    EXPECT_EQ(watcher.pod("web-a")->metadata->uid, "3"); // the later duplicate wins
    EXPECT_EQ(watcher.resourceVersion(), "100");
    EXPECT_EQ(watcher.pods()[1], watcher.pod("web-a")); // one shared object

    // A later list replaces everything, and a list without metadata clears the version.
    watcher.applyList(list({pod("zeta")}, std::nullopt));
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"zeta"}));
    EXPECT_FALSE(watcher.resourceVersion());
}

TEST_F(PodWatcherStoreTest, LinesAddReplaceAndDeleteByName)
{
    PodWatcher watcher;
    watcher.applyList(list({pod("b", "uid-b")}, "1"));
    watcher.apply(line("ADDED", pod("a", "uid-a"), "2"));
    watcher.apply(line("MODIFIED", pod("b", "uid-b", "Failed"), "3"));
    watcher.publish();
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(watcher.pod("b")->status->phase, "Failed");
    EXPECT_EQ(watcher.resourceVersion(), "3");

    // Delete and recreate under one name: the new pod stays when the old pod's delete comes late.
    watcher.apply(line("ADDED", pod("a", "uid-a2"), "4"));
    watcher.apply(line("DELETED", pod("a", "uid-a"), "5"));
    ASSERT_NE(watcher.pod("a"), nullptr);
    EXPECT_EQ(watcher.pod("a")->metadata->uid, "uid-a2");
    EXPECT_EQ(watcher.resourceVersion(), "5");

    watcher.apply(line("DELETED", pod("a", "uid-a2"), "6"));
    EXPECT_EQ(watcher.pod("a"), nullptr);
    watcher.publish();
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"b"}));
}

TEST_F(PodWatcherStoreTest, DeleteWithoutAUIDOnEitherSideRemovesTheName)
{
    for (const auto& [deleted, stored] : std::initializer_list<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, "uid-1"}, {"uid-2", std::nullopt}, {std::nullopt, std::nullopt}}) {
        PodWatcher watcher;
        watcher.applyList(list({pod("a", stored), pod("b")}, "1"));
        watcher.apply(line("DELETED", pod("a", deleted)));
        watcher.publish();
        EXPECT_EQ(names(watcher), (std::vector<std::string>{"b"}));
    }
}

TEST_F(PodWatcherStoreTest, NotifiesOnlyWhatChanged)
{
    PodWatcher watcher;
    watcher.applyList(list({pod("a", "uid-a")}, "1"));
    Notifications count(watcher);

    // A delete of a name not stored: the version moves, nothing is stored or published.
    watcher.apply(line("DELETED", pod("ghost", "uid-g"), "2"));
    EXPECT_EQ(count.resourceVersion, 1);
    EXPECT_FALSE(watcher.hasPendingPublication());

    // A bookmark moves only the version.
    watcher.apply(line("BOOKMARK", std::nullopt, "3"));
    EXPECT_EQ(count.resourceVersion, 2);
    EXPECT_FALSE(watcher.hasPendingPublication());

    // An unchanged pod rewritten: byName is told at the publication, the equal pods are not.
    watcher.apply(line("MODIFIED", pod("a", "uid-a")));
    EXPECT_EQ(count.byName, 0);
    watcher.publish();
    EXPECT_EQ(count.byName, 1);
    EXPECT_EQ(count.pods, 0);
    EXPECT_EQ(count.resourceVersion, 2);

    watcher.apply(line("MODIFIED", pod("a", "uid-a", "Succeeded")));
    watcher.publish();
    EXPECT_EQ(count.pods, 1);
    EXPECT_EQ(count.byName, 2);
    EXPECT_EQ(watcher.diff().changed, (std::vector<dorvane::watch::RowDiff::Range>{{0, 1}}));

    // Unknown types, lines without a pod and pods without a name change nothing but the version.
    watcher.apply(line("SOMETHING", pod("b")));
    watcher.apply(line("ADDED", std::nullopt));
    watcher.apply(line("ADDED", kube::Pod{}));
    watcher.publish();
    EXPECT_EQ(count.byName, 2);
    EXPECT_EQ(count.pods, 1);
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"a"}));

    // The same list again: byName is rebuilt (told), the pods compare equal (silent).
    const Counts before = count;
    watcher.applyList(list({pod("a", "uid-a", "Succeeded")}, "3"));
    EXPECT_GT(count.byName, before.byName);
    EXPECT_EQ(count.pods, before.pods);
    EXPECT_EQ(count.resourceVersion, before.resourceVersion);

    watcher.stop(); // already idle, with no task
    EXPECT_EQ(count.state, 0);
    EXPECT_EQ(count.consumeTask, 0);
    watcher.setState(State::reconnecting("x"));
    watcher.setState(State::reconnecting("x"));
    watcher.setState(State::reconnecting("y"));
    EXPECT_EQ(count.state, 2);
}

// A burst of lines is published once, 0.15 s after its first line, as one diff from the pods before.
TEST_F(PodWatcherStoreTest, CoalescesABurstIntoOnePublication)
{
    dorvane::watch::testing::ManualClock clock;
    PodWatcher watcher({clock.clock(), dorvane::watch::WatchStreamEnvironment::standard()});
    watcher.applyList(list({pod("a", "uid-a"), pod("c", "uid-c"), pod("e", "uid-e")}, "1"));
    const auto before = watcher.snapshot();
    Notifications count(watcher);

    watcher.apply(line("ADDED", pod("b", "uid-b")));
    watcher.apply(line("DELETED", pod("e", "uid-e")));
    watcher.apply(line("MODIFIED", pod("c", "uid-c", "Failed")));
    watcher.apply(line("DELETED", pod("c", "uid-old"))); // an earlier namesake's late delete
    watcher.apply(line("ADDED", pod("d", "uid-d")));
    watcher.apply(line("DELETED", pod("d", "uid-d")));
    EXPECT_EQ(watcher.pod("b")->metadata->uid, "uid-b"); // the store is current at once
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"a", "c", "e"}));
    drain(io); // the window's timer starts

    clock.advance(PodWatcher::publishDelay - std::chrono::milliseconds(1));
    drain(io);
    EXPECT_EQ(count.pods, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(runUntil(io, [&] { return count.pods == 1; }));
    EXPECT_EQ(count.byName, 1);
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"a", "b", "c"}));
    using Range = dorvane::watch::RowDiff::Range;
    EXPECT_EQ(watcher.diff().removed, (std::vector<Range>{{2, 1}}));
    EXPECT_EQ(watcher.diff().inserted, (std::vector<Range>{{1, 1}}));
    EXPECT_EQ(watcher.diff().changed, (std::vector<Range>{{2, 1}}));
    EXPECT_EQ(before->size(), 3u); // the earlier snapshot is untouched
    EXPECT_EQ(*(*before)[2]->metadata->name, "e");
    EXPECT_FALSE(watcher.hasPendingPublication());
}

// Many windows of random lines over enough pods to span many chunks of the snapshot, replayed as
// a table model applies each diff: the model always ends as the store in name order, and every
// pod whose content changed is named as changed.
TEST_P(PodWatcherPublicationTest, RandomWindowsReplayOntoTheStore)
{
    std::mt19937 random(20261216);
    PodWatcher watcher(environment());
    std::map<std::string, std::string> stored; // name -> phase
    std::vector<kube::Pod> initial;
    for (int i = 0; i < 1200; ++i) {
        const std::string name = "pod-" + std::to_string(random() % 5000);
        initial.push_back(pod(name, "uid-" + name, "Running"));
        stored[name] = "Running";
    }
    watcher.applyList(list(initial, "1"));
    awaitLanding(watcher);
    struct Shown {
        std::string name, phase;
    };
    std::vector<Shown> model;
    for (const auto& held : watcher.pods())
        model.push_back({*held->metadata->name, *held->status->phase});
    for (int window = 0; window < 50; ++window) {
        const int lines = 1 + int(random() % (window % 4 == 0 ? 600 : 10));
        for (int l = 0; l < lines; ++l) {
            const std::string name = "pod-" + std::to_string(random() % 5000);
            const std::string phase = "phase-" + std::to_string(window) + "-" + std::to_string(l);
            switch (random() % 4) {
            case 0:
                watcher.apply(line("DELETED", pod(name, "uid-" + name)));
                stored.erase(name);
                break;
            case 1:
                watcher.apply(line("DELETED", pod(name, "uid-earlier"))); // never removes the namesake
                break;
            default:
                watcher.apply(line(random() % 2 ? "ADDED" : "MODIFIED", pod(name, "uid-" + name, phase)));
                stored[name] = phase;
            }
        }
        const auto published = watcher.snapshot();
        watcher.publish();
        awaitLanding(watcher);
        // A window whose lines changed nothing publishes nothing, and its diff stays the last one.
        const dorvane::watch::RowDiff diff = watcher.snapshot() == published ? dorvane::watch::RowDiff{} : watcher.diff();
        SCOPED_TRACE("window " + std::to_string(window));
        ASSERT_NO_FATAL_FAILURE(dorvane::watch::testing::replayRemovalsAndInsertions(
            model, diff, [&](std::size_t position) {
                const auto& added = watcher.pods()[position];
                return Shown{*added->metadata->name, *added->status->phase};
            }));
        std::set<std::size_t> changed;
        for (const auto& range : diff.changed)
            for (std::size_t k = 0; k < range.count; ++k)
                changed.insert(range.first + k);
        ASSERT_EQ(model.size(), stored.size()) << "window " << window;
        ASSERT_EQ(watcher.byName().size(), stored.size());
        std::size_t i = 0;
        for (const auto& [name, phase] : stored) {
            ASSERT_EQ(model[i].name, name) << "window " << window << ", position " << i;
            if (model[i].phase != phase) {
                EXPECT_TRUE(changed.count(i)) << name << " shows a new phase without a change";
                model[i].phase = phase;
            }
            ASSERT_EQ(watcher.pod(name), watcher.pods()[i]);
            ++i;
        }
    }
}

TEST_F(PodWatcherStoreTest, ErrorLinesBecomeHttpStatusErrors)
{
    struct Case {
        std::optional<std::int64_t> code;
        std::optional<std::string> message;
        bool hasStatus;
        const char* description;
    };
    for (const auto& c : std::initializer_list<Case>{
             {410, "too old resource version: 100 (200)", true, "HTTP 410: too old resource version: 100 (200)"},
             {std::nullopt, "expired", true, "HTTP 0: expired"},
             {-3, "negative", true, "HTTP 0: negative"},
             {500, std::nullopt, true, "HTTP 500: Pod watch error"},
             {500, "", true, "HTTP 500: "},
             {std::nullopt, std::nullopt, false, "HTTP 0: Pod watch error"},
         }) {
        std::optional<kube::Status> status;
        if (c.hasStatus) {
            status.emplace();
            status->code = c.code;
            status->message = c.message;
        }
        const auto error = PodWatcher::watchError(status);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_EQ(error.kind(), dorvane::client::DynamicClientError::Kind::httpStatus);
    }
}

// Windows published while the one before is still being built, and lists in between: each diff
// replays onto the snapshot before it (every publication lands once, in order), and once all have
// landed the snapshot is the store in name order.
TEST_P(PodWatcherPublicationTest, PublicationsRacingABuildLandInOrderOnce)
{
    std::mt19937 random(20261217);
    PodWatcher watcher(environment());
    std::map<std::string, std::string> stored; // name -> phase
    const auto podList = [&] {
        std::vector<kube::Pod> items;
        for (const auto& [name, phase] : stored)
            items.push_back(pod(name, "uid-" + name, phase));
        return list(std::move(items), "1");
    };
    for (int i = 0; i < 600; ++i)
        stored["pod-" + std::to_string(random() % 3000)] = "Running";
    watcher.applyList(podList());
    awaitLanding(watcher);
    std::vector<std::string> model = names(watcher);
    auto followed = watcher.snapshot();
    watcher.podsChanged.connect([&] {
        EXPECT_NE(watcher.snapshot(), followed) << "a publication landed twice";
        followed = watcher.snapshot();
        replayNames(model, watcher);
    });
    for (int window = 0; window < 60; ++window) {
        for (int l = 1 + int(random() % 30); l > 0; --l) {
            const std::string name = "pod-" + std::to_string(random() % 3000);
            if (random() % 3 == 0) {
                watcher.apply(line("DELETED", pod(name, "uid-" + name)));
                stored.erase(name);
            } else {
                const std::string phase = "phase-" + std::to_string(window);
                watcher.apply(line("MODIFIED", pod(name, "uid-" + name, phase)));
                stored[name] = phase;
            }
        }
        if (window % 11 == 5) {
            stored.erase(stored.begin());
            watcher.applyList(podList());
        } else {
            watcher.publish();
        }
        if (random() % 3 == 0)
            drain(io);
    }
    awaitLanding(watcher);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(watcher.pods().size(), stored.size());
    std::size_t i = 0;
    for (const auto& [name, phase] : stored) {
        ASSERT_EQ(watcher.pod(name), watcher.pods()[i]) << name;
        EXPECT_EQ(*watcher.pods()[i]->status->phase, phase) << name;
        ++i;
    }
    EXPECT_EQ(model, names(watcher));
}

// A watcher dropped while its publication is being built: the build ends with it, lands nowhere
// and lets go of every pod it held.
TEST_P(PodWatcherPublicationTest, WatcherDestroyedWithABuildInFlight)
{
    auto watcher = std::make_unique<PodWatcher>(environment());
    watcher->applyList(list({pod("a", "uid-a"), pod("b", "uid-b")}, "1"));
    awaitLanding(*watcher);
    std::weak_ptr<const kube::Pod> held = watcher->pod("a");
    for (int i = 0; i < 50; ++i)
        watcher->apply(line("ADDED", pod("n-" + std::to_string(i), "uid-n" + std::to_string(i))));
    watcher->apply(line("DELETED", pod("a", "uid-a")));
    watcher->publish();
    io.poll(); // the build starts on its strand
    watcher.reset();
    EXPECT_TRUE(runUntil(io, [&] { return held.expired(); })) << "the build kept a pod of a watcher that is gone";
    drain(io);
}

// A list while a publication is being built: the list is compared with what observers last saw,
// so the build is dropped, never lands, and the list's diff replays onto the snapshot before it.
TEST_P(PodWatcherPublicationTest, AListDropsTheBuildInFlight)
{
    PodWatcher watcher(environment());
    watcher.applyList(list({pod("a", "uid-a"), pod("b", "uid-b")}, "1"));
    awaitLanding(watcher);
    std::vector<std::string> model = names(watcher);
    watcher.podsChanged.connect([&] { replayNames(model, watcher); });
    watcher.apply(line("ADDED", pod("c", "uid-c")));
    watcher.publish();
    watcher.applyList(list({pod("b", "uid-b"), pod("d", "uid-d")}, "2"));
    awaitLanding(watcher);
    dorvane::testing::runFor(io, std::chrono::milliseconds(50));
    EXPECT_EQ(names(watcher), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(model, names(watcher));
    EXPECT_FALSE(watcher.pod("c"));
}

INSTANTIATE_TEST_SUITE_P(BuiltOnOrOffTheMainThread, PodWatcherPublicationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OffMain" : "OnMain"; });

} // namespace
