// Log captures against the test API server over HTTPS: the requests, the merge of several
// containers, and every way a stream ends.
#include "Dorvane/logs/LogStreams.h"

#include "Dorvane/logs/LogBufferModel.h"
#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace dorvane::logs;
using dorvane::testing::runFor;
using dorvane::testing::runUntil;
namespace asio = boost::asio;
namespace json = boost::json;
using State = LogConnectionState;

namespace {

// Must match the pod that seedPod creates, since logQueries picks out the log requests by this
// path.
const std::string logPath = "/api/v1/namespaces/shop/pods/web/log";

// Runs real captures: a test scripts the server, starts a capture, turns the loop until a
// condition holds, then reads the model and the requests the server recorded. The coroutine and
// the model's publications advance only while the test runs io.
class LogStreamsServerTest : public ::testing::Test {
protected:
    LogStreamsServerTest()
    {
        seedPod({"app", "sidecar"});
    }
    // The completion handler writes to done in this object, so the capture is cancelled and run to
    // its end before the members go. The short run after dropping the model lets remaining
    // handlers finish before the client shuts down.
    ~LogStreamsServerTest() override
    {
        cancel.emit(asio::cancellation_type::all);
        runUntil(io, [&] { return done; }, std::chrono::seconds(10));
        model.reset();
        runFor(io, std::chrono::milliseconds(50));
        client.shutdown();
    }

    // An empty status stands for a running pod. Tests pass their own to describe containers that
    // are waiting or were terminated before.
    void seedPod(const std::vector<std::string>& containers, json::object status = {})
    {
        json::array specs;
        for (const auto& name : containers)
            specs.push_back(json::object{{"name", name}, {"image", "busybox"}});
        json::object pod{{"apiVersion", "v1"},
                         {"kind", "Pod"},
                         {"metadata", {{"name", "web"}, {"namespace", "shop"}}},
                         {"spec", {{"nodeName", "node-1"}, {"containers", specs}}},
                         {"status", status.empty() ? json::object{{"phase", "Running"}} : status}};
        server.seed(pod);
    }

    // The pod is written as namespace/name. Tests change other fields on the returned value before
    // they start it.
    LogSource sourceOf(std::vector<std::string> containers)
    {
        return LogSource{"token", client, "shop/web", std::move(containers), false, false, std::nullopt};
    }

    // done is cleared before the spawn, so that a wait on it means this capture. A cancellation
    // slot holds one handler, so only one capture may run at a time. The exception is ignored
    // because tests judge the outcome by the model's states.
    void start(LogSource source, bool paused = false)
    {
        done = false;
        asio::co_spawn(io, startLogStreams(std::move(source), paused, client, model),
                       asio::bind_cancellation_slot(cancel.slot(), [this](std::exception_ptr) { done = true; }));
    }

    // The prefix shows whether a line carries a container at all, which it does only when the
    // source names several.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& line : model->lines())
            out.push_back(line.container ? "[" + *line.container + "] " + line.text : line.text);
        return out;
    }
    std::vector<std::string> logQueries() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            if (request.path == logPath)
                out.push_back(request.rawQuery);
        // Requests for several containers may reach the server in either order, so they are sorted
        // to compare them.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Uses find rather than at because it is polled in wait conditions, where a container may not
    // have an entry yet and at would throw.
    bool stateIs(const std::string& container, const State& state) const
    {
        auto found = model->containerStates().find(container);
        return found != model->containerStates().end() && found->second == state;
    }

    // The order of the members matters: main needs io and client needs the server's configuration.
    // Destruction runs the other way, so the client goes before the loop and the server.
    kubetest::TestApiServer server;
    asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    dorvane::testing::SettleOnExit settled{io};
    dorvane::client::DynamicClient client{clienttest::tokenConfig(server)};
    std::shared_ptr<LogBufferModel> model = LogBufferModel::create();
    asio::cancellation_signal cancel;
    // True while no capture runs, so the destructor does not wait in a test that started none.
    bool done = true;
};

} // namespace

// Follows a stream that the server keeps open, so the only way out is cancellation.
TEST_F(LogStreamsServerTest, FollowsOneContainerWhileTheServerWrites)
{
    kubetest::LogScript script;
    script.lines = {"first", "second \xFF bad byte"};
    script.tickLines = 5;
    script.tickEvery = std::chrono::milliseconds(20);
    script.keepOpen = true;
    server.setLogScript("shop", "web", "app", script);
    start(sourceOf({"app"}));
    // Two scripted lines and five ticks make 7.
    ASSERT_TRUE(runUntil(io, [&] { return model->lines().size() == 7; }));
    EXPECT_EQ(texts()[0], "first");
    EXPECT_EQ(texts()[1], "second \xEF\xBF\xBD bad byte"); // shown replaced, not dropped
    EXPECT_EQ(texts()[6], "tick 5");
    // With a single container there is nothing to tell apart, so the line carries no name.
    EXPECT_FALSE(model->lines()[0].container);
    EXPECT_TRUE(stateIs("app", State::streaming()));
    EXPECT_EQ(logQueries(), (std::vector<std::string>{"container=app&follow=true&tailLines=1000"}));
    EXPECT_FALSE(done);

    // Cancelling the capture closes the stream without a state of its own.
    cancel.emit(asio::cancellation_type::all);
    ASSERT_TRUE(runUntil(io, [&] { return done; }));
    EXPECT_TRUE(stateIs("app", State::streaming()));
    // The server must see the connection go as well; done alone shows only that the coroutine
    // returned.
    ASSERT_TRUE(runUntil(io, [&] { return server.openConnections() == 0; }));
}

// Both containers are asked for their previous log, but only app has one. app must complete while
// sidecar reports the server's refusal.
TEST_F(LogStreamsServerTest, MergesContainersAndOneFailureLeavesTheOtherGoing)
{
    kubetest::LogScript app;
    app.lines = {"app 1"};
    // With previous set the server answers from this list, so "app 1" must not turn up below.
    app.previous = std::vector<std::string>{"app before restart"};
    kubetest::LogScript sidecar;
    sidecar.lines = {"side 1"};
    server.setLogScript("shop", "web", "app", app);
    server.setLogScript("shop", "web", "sidecar", sidecar);
    // Only app has a terminated lastState, and the 400 for sidecar rests on that.
    seedPod({"app", "sidecar"},
            json::object{{"phase", "Running"},
                         {"containerStatuses",
                          json::array{json::object{{"name", "app"},
                                                   {"state", {{"running", json::object{}}}},
                                                   {"lastState", {{"terminated", {{"exitCode", 1}}}}}},
                                      json::object{{"name", "sidecar"}, {"state", {{"running", json::object{}}}}}}}});
    auto source = sourceOf({"app", "sidecar"});
    source.previous = true;
    source.timestamps = true;
    source.sinceSeconds = 300;
    start(source);
    ASSERT_TRUE(runUntil(io, [&] { return done; }));
    // A previous log is finished, so follow is left out of the query. The remaining options are
    // sent for each container.
    EXPECT_EQ(logQueries(), (std::vector<std::string>{
                                "container=app&previous=true&sinceSeconds=300&tailLines=1000&timestamps=true",
                                "container=sidecar&previous=true&sinceSeconds=300&tailLines=1000&timestamps=true"}));
    ASSERT_EQ(model->lines().size(), 1u);
    EXPECT_EQ(model->lines()[0].container, "app");
    EXPECT_NE(model->lines()[0].text.find(" app before restart"), std::string::npos); // after its time stamp
    EXPECT_TRUE(stateIs("app", State::completedSnapshot()));
    // The message of the server's Status follows the code.
    const auto& sidecarState = model->containerStates().at("sidecar");
    ASSERT_TRUE(sidecarState.isFailed());
    EXPECT_THAT(sidecarState.message, ::testing::StartsWith("HTTP 400: "));
    EXPECT_THAT(sidecarState.message,
                ::testing::HasSubstr(R"(previous terminated container "sidecar" in pod "web" not found)"));
}

// Two streams of 10 ticks each feed one history. The server closes both after the last tick, so
// the capture ends by itself.
TEST_F(LogStreamsServerTest, SeveralFollowedContainersArriveInterleaved)
{
    for (const char* name : {"app", "sidecar"}) {
        kubetest::LogScript script;
        script.tickLines = 10;
        script.tickEvery = std::chrono::milliseconds(15);
        // The name is captured by value because the server calls this long after the loop variable
        // is gone.
        script.tickText = [name](std::size_t n) { return std::string(name) + " tick " + std::to_string(n); };
        server.setLogScript("shop", "web", name, script);
    }
    start(sourceOf({"sidecar", "app"}));
    ASSERT_TRUE(runUntil(io, [&] { return done && model->lines().size() == 20; }));
    EXPECT_TRUE(stateIs("app", State::ended()));
    EXPECT_TRUE(stateIs("sidecar", State::ended()));
    // Each container's own lines stay in order, and both appear in the first half of the capture.
    std::map<std::string, int> last;
    std::set<std::string> early;
    for (std::size_t i = 0; i < model->lines().size(); ++i) {
        const auto& line = model->lines()[i];
        // The number follows the last space: "app tick 7" gives 7.
        const int n = std::stoi(line.text.substr(line.text.rfind(' ') + 1));
        // A missing entry in the map counts as 0, so each container must start at 1 and go on
        // without a gap or a repeat.
        EXPECT_EQ(n, last[*line.container] + 1) << line.text;
        last[*line.container] = n;
        if (i < 12)
            early.insert(*line.container);
    }
    EXPECT_EQ(early.size(), 2u);
}

// Sends 60000 lines, far more than the 10000 the history holds. Lines may be missing afterwards,
// but none may be torn, out of order or uncounted.
TEST_F(LogStreamsServerTest, BurstsFarOverTheBoundsKeepEachContainersOrderAndCountEveryLine)
{
    // Lines with a two-byte character cross the server's chunks and the network's reads at every
    // offset; the bounds then push out lines, and only the oldest may go.
    constexpr std::size_t burst = 30000;
    for (const char* name : {"app", "sidecar"}) {
        kubetest::LogScript script;
        script.burstLines = burst;
        script.burstText = [name](std::size_t n) { return std::string(name) + " caf\xC3\xA9 " + std::to_string(n); };
        server.setLogScript("shop", "web", name, script);
    }
    start(sourceOf({"app", "sidecar"}));
    ASSERT_TRUE(runUntil(io, [&] { return done; }, std::chrono::seconds(60)));
    ASSERT_FALSE(model->lines().empty());
    std::map<std::string, std::size_t> last;
    for (const auto& line : model->lines()) {
        const std::string prefix = *line.container + " caf\xC3\xA9 ";
        // A character split between two reads and decoded wrongly would show up in this prefix.
        ASSERT_EQ(line.text.substr(0, prefix.size()), prefix) << line.text;
        const std::size_t n = std::stoul(line.text.substr(prefix.size()));
        // Greater, not exactly one more: lines lost on the way in leave gaps, but the order must
        // hold.
        EXPECT_GT(n, last[*line.container]) << line.text;
        last[*line.container] = n;
    }
    // The newest line of the merged history has to be the last one of whichever container finished
    // later.
    EXPECT_TRUE(last["app"] == burst || last["sidecar"] == burst);
    // Each line sent is either kept, evicted from the history or lost before it, so the three
    // counts must add up to 2 x 30000.
    const auto accounted = std::int64_t(model->lines().size()) + model->historyEvictions() + model->ingressLoss();
    EXPECT_EQ(accounted, std::int64_t(2 * burst));
    EXPECT_TRUE(stateIs("app", State::ended()));
    EXPECT_TRUE(stateIs("sidecar", State::ended()));
}

TEST_F(LogStreamsServerTest, ACaptureCancelledMidReadUnderLoadStopsAtOnceAndTheNextOneCarriesOn)
{
    // The server writes as fast as the connection takes; the readers are busy when the capture goes.
    for (const char* name : {"app", "sidecar"}) {
        kubetest::LogScript script;
        // Enough lines, on a stream that stays open, that the capture cannot finish before it is
        // cancelled.
        script.burstLines = 1'000'000;
        script.burstText = [name](std::size_t n) { return std::string(name) + " line " + std::to_string(n); };
        script.keepOpen = true;
        server.setLogScript("shop", "web", name, script);
    }
    // One container first, then two. The second source differs from the first, so the model starts
    // over with an empty history.
    const std::vector<std::vector<std::string>> choices = {{"app"}, {"app", "sidecar"}};
    std::int64_t lastId = 0;
    for (const auto& containers : choices) {
        SCOPED_TRACE(containers.size());
        start(sourceOf(containers));
        // Lines of this run: the new source emptied the history, and ids only rise.
        ASSERT_TRUE(runUntil(io, [&] {
            const auto& lines = model->lines();
            // Without the check on the id, the lines kept from the first run would satisfy the
            // size at once, before the new capture had delivered anything.
            return lines.size() >= 1000 && lines.front().id > lastId &&
                   std::all_of(containers.begin(), containers.end(),
                               [&](const std::string& name) { return stateIs(name, State::streaming()); });
        }));
        ASSERT_FALSE(done);
        cancel.emit(asio::cancellation_type::all);
        ASSERT_TRUE(runUntil(io, [&] { return done; }, std::chrono::seconds(10)));
        // Abandoned, not broken: no container reports an end or a failure.
        for (const auto& name : containers)
            EXPECT_TRUE(stateIs(name, State::streaming())) << name;
        ASSERT_TRUE(runUntil(io, [&] { return server.openConnections() == 0; }, std::chrono::seconds(10)));
        // Nothing of the abandoned run arrives afterwards.
        const auto kept = model->lines();
        ASSERT_FALSE(kept.empty());
        // Time for a read or a delayed publication of the cancelled run to come through, if one
        // were still on its way.
        runFor(io, std::chrono::milliseconds(300));
        ASSERT_EQ(model->lines().size(), kept.size());
        EXPECT_EQ(model->lines().back().id, kept.back().id);
        // What was kept is each container's lines in order, with ids rising across the runs.
        std::map<std::string, std::size_t> last;
        for (const auto& line : kept) {
            // lastId lives outside the loop over the choices, so the first line of the second run
            // is also compared with the last one of the first.
            EXPECT_GT(line.id, lastId);
            lastId = line.id;
            // The run with one container leaves the name empty, and that container is app.
            const std::string name = line.container.value_or("app");
            const std::size_t n = std::stoul(line.text.substr(line.text.rfind(' ') + 1));
            // Gaps are allowed, since the flood may exceed the limits; going back is not.
            EXPECT_GT(n, last[name]) << line.text;
            last[name] = n;
        }
    }
}

// Each case ends the stream in another way. Lines that arrived before the failure must stay, and
// the state must carry a text that explains it.
TEST_F(LogStreamsServerTest, StreamsThatEndBadly)
{
    // script shapes what the server sends, and setUp, where given, changes the pod or the rights
    // before the capture starts.
    struct Case {
        const char* name;
        std::function<void(kubetest::LogScript&)> script;
        std::function<void()> setUp;
        std::vector<std::string> lines;
        std::vector<std::string> failure; // the start of the text, then parts of it
    };
    const Case cases[] = {
        {"a line over the limit",
         [](auto& s) {
             s.lines = {"before"};
             // One byte over the limit of 1048576. The stream stops there with an error, while the
             // line before it is kept.
             s.longLineBytes = 1048577;
         },
         {}, {"before"}, {"Stream line exceeded 1048576 bytes; continuity was lost."}},
        {"a dropped connection",
         [](auto& s) {
             // The text for a dropped connection is left open: the empty start matches any
             // message, and the check further down only asks that there is one.
             s.lines = {"one", "two"};
             s.dropAtEnd = true;
         },
         {}, {"one", "two"}, {""}},
        {"a container that has not started", [](auto&) {},
         [this] {
             seedPod({"app"}, json::object{{"phase", "Pending"},
                                           {"containerStatuses",
                                            json::array{json::object{
                                                {"name", "app"},
                                                {"state", {{"waiting", {{"reason", "ContainerCreating"}}}}}}}}});
         },
         {}, {"HTTP 400: ", R"(container "app" in pod "web" is waiting to start: ContainerCreating)"}},
        // Last: the server has no way back to a user without rules.
        {"no right to read logs", [](auto&) {},
         [this] {
             // The user may still read pods but not the pods/log subresource, so it is the log
             // request itself that is refused.
             server.setRules(server.credentials().tokenUser,
                             {kubetest::AccessRule{{"get", "list", "watch"}, {""}, {"pods"}, {}, {}}});
         },
         {}, {"HTTP 403: ", R"(cannot get resource "pods/log")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kubetest::LogScript script;
        c.script(script);
        server.setLogScript("shop", "web", "app", script);
        if (c.setUp)
            c.setUp();
        start(sourceOf({"app"}));
        ASSERT_TRUE(runUntil(io, [&] { return done; }));
        // The source is the same for every case, but each unpaused begin empties the history, so
        // these are the lines of this case alone.
        EXPECT_EQ(texts(), c.lines);
        const auto& state = model->containerStates().at("app");
        ASSERT_TRUE(state.isFailed()) << connectionStateName(state.kind);
        EXPECT_THAT(state.message, ::testing::StartsWith(c.failure.front()));
        for (std::size_t i = 1; i < c.failure.size(); ++i)
            EXPECT_THAT(state.message, ::testing::HasSubstr(c.failure[i]));
        EXPECT_FALSE(state.message.empty());
        // Puts back the running pod, since a case may have replaced it with one that is waiting.
        seedPod({"app", "sidecar"});
    }
}

// A pause holds back live captures only. A previous log is a finished snapshot, so it is fetched
// anyway and the model does not count as paused.
TEST_F(LogStreamsServerTest, PausedSendsNothingButPreviousIgnoresThePause)
{
    auto source = sourceOf({"app"});
    // start takes the source by value, so the same one can be changed and started again below.
    start(source, true);
    ASSERT_TRUE(runUntil(io, [&] { return done; }));
    EXPECT_TRUE(logQueries().empty());
    EXPECT_TRUE(stateIs("app", State::paused()));

    source.previous = true;
    start(source, true);
    ASSERT_TRUE(runUntil(io, [&] { return done; }));
    // The paused start sent nothing, so the one request belongs to the second start.
    EXPECT_EQ(logQueries().size(), 1u);
    EXPECT_EQ(model->paused(), false);
}

// Namespace and name become segments of the request path. With "../web" the namespace would be
// "..", which could lead to another path, so the capture fails before anything is sent.
TEST_F(LogStreamsServerTest, APodThatIsNotOnePathSegmentFailsEveryContainerBeforeAnyRequest)
{
    struct Case {
        std::string pod;
        std::string shown;
    };
    // A namespace of two dots, a name of two dots, and an empty name. The expected text shows the
    // path as it would have been put together.
    for (const auto& c : {Case{"../web", "/api/v1/namespaces/../pods/web/log"},
                          Case{"shop/..", "/api/v1/namespaces/shop/pods/../log"},
                          Case{"shop/", "/api/v1/namespaces/shop/pods//log"}}) {
        // Forgets the requests of the case before, so that the check for none covers this one
        // alone.
        server.clearRequests();
        auto source = sourceOf({"app", "sidecar"});
        source.pod = c.pod;
        start(std::move(source));
        ASSERT_TRUE(runUntil(io, [&] { return done; })) << c.pod;
        const State failed = State::failed("Could not build request URL for " + c.shown);
        // The path is wrong for the pod as a whole, so both containers get the same failure
        // instead of staying in connecting.
        EXPECT_TRUE(stateIs("app", failed) && stateIs("sidecar", failed)) << c.pod;
        EXPECT_TRUE(server.requests().empty()) << c.pod;
    }
}
