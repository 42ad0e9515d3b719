/*
 * Drives a session against a mock API server through binding, reconnecting, reloading and ending,
 * and checks after each step what it shows and what it still runs. A test writes a kubeconfig,
 * makes a session, loads it with or without a requested context, and then pumps the loop until the
 * connection is up. Edits to the file reach the session through its own watcher, while reload and
 * bindContext are called directly. Since most effects arrive asynchronously, the tests wait on a
 * condition where something should happen, and let a fixed time pass where nothing should.
 */
#include "Dorvane/session/ClusterSession.h"

#include "tests/Dorvane/session/SessionTestSupport.h"
#include "tests/Dorvane/streaming/PortForwardTestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using dorvane::ClusterSession;
using Phase = ClusterSession::ConnectionPhase;
using namespace std::chrono_literals;

// Adds two port forward helpers to the shared bench, whose loop, mock server, kubeconfig path and
// stored defaults the tests use directly.
class ClusterSessionLifecycleTest : public dorvane::testing::SessionBench {
protected:
    // Starts a forward to the pod's port through the session's own centre and clients.
    std::uint16_t forward(ClusterSession& session, const std::string& pod, std::uint16_t port)
    {
        // Stays empty until the completion handler has run, so the wait below can tell a finished
        // start from a pending one.
        std::optional<std::uint16_t> local;
        // The session must be connected first: both its client config and its dynamic client are
        // dereferenced here. The local port is passed as 0, and the port really in use is read
        // from the started forward.
        boost::asio::co_spawn(io,
                              session.portForwards().start(dorvane::PortForwardCenter::Destination::pod("default", pod, port),
                                                           0, *session.clientConfig(), *session.dynamicClient()),
                              [&](std::exception_ptr error, dorvane::PortForwardCenter::Forward started) {
                                  EXPECT_FALSE(error);
                                  local = started.localPort;
                              });
        EXPECT_TRUE(runUntil([&] { return local.has_value(); }));
        // A start that never finished gives 0 here, besides the failed expectation above.
        return local.value_or(0);
    }

    // Tells whether something listens on the local port. The blocking connect uses its own
    // io_context, so it needs no turn of the session's loop: the kernel completes a TCP handshake
    // for a listening socket before the program accepts it.
    static bool accepts(std::uint16_t port)
    {
        boost::asio::io_context probe;
        boost::asio::ip::tcp::socket socket(probe);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
        return !error;
    }
};

// Runs four broken kubeconfigs through a load without a requested context. Each must end in the
// failed phase with its own text and no current context, so that the user can tell a missing file
// from an empty or malformed one.
TEST_F(ClusterSessionLifecycleTest, PhaseTextsForAKubeconfigThatCannotBeBound)
{
    const std::string path = kubeconfig.string();
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: no file at all
        std::string phase;
    };
    for (const auto& c : std::vector<Case>{
             {"no file", std::nullopt, "No kubeconfig found at " + path},
             {"empty file", "", "No contexts found in " + path},
             {"no contexts", "apiVersion: v1\nkind: Config\nclusters: []\n", "No contexts found in " + path},
             {"not YAML", "contexts: [unclosed\n", "Could not load kubeconfig: "},
         }) {
        // Clears what the previous case wrote. The first case has no text and depends on this to
        // find no file at all.
        std::filesystem::remove(kubeconfig);
        if (c.text)
            writeKubeconfig(*c.text);
        auto session = newSession();
        load(*session, std::nullopt);
        EXPECT_EQ(session->phase().kind(), Phase::Case::failed) << c.name;
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // malformed case needs it, because details of the parse error follow the fixed words
        // "Could not load kubeconfig: ".
        EXPECT_EQ(session->phase().message().rfind(c.phase, 0), 0u) << c.name << ": " << session->phase().message();
        EXPECT_FALSE(session->currentContextName()) << c.name;
        finish(session);
    }
}

// A kubeconfig on a slow file system (here a pipe whose writer comes late) must not hold up the
// main loop: the read happens elsewhere and the session binds once it comes back.
TEST_F(ClusterSessionLifecycleTest, TheKubeconfigIsReadOffTheMainThread)
{
    // Written to a side file first, since the real path becomes a pipe and its text has to be
    // known before the writer thread starts.
    server.writeKubeconfig(folder / "written");
    const std::string text = [&] {
        std::ifstream in(folder / "written", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    // Opening a pipe for reading blocks until somebody opens it for writing, which makes the read
    // as slow as the writer thread chooses.
    ASSERT_EQ(::mkfifo(kubeconfig.c_str(), 0600), 0);
    std::atomic<bool> loopRan{false};
    // The writer comes once the loop has run a handler during the read, or after a long while.
    std::thread writer([&] {
        // If the read did block the loop, loopRan could never become true. The limit lets the
        // writer go ahead after 20 seconds anyway, so that the test fails with a message instead
        // of hanging.
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!loopRan && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(5ms);
        // The temporary stream closes at the end of the statement, which gives the reader its end
        // of file.
        std::ofstream(kubeconfig, std::ios::binary) << text;
    });

    auto session = newSession();
    session->loadKubeConfig(std::string("admin"));
    // The phase is set within the call itself, before the read has delivered anything.
    EXPECT_EQ(session->phase(), Phase::loadingConfig());
    // The pipe's write would count as a change, and a second read of it would wait for good.
    session->configWatcher()->cancel();
    // Stores whether the read was still going when the loop got to this handler. Only a loop that
    // runs during the read makes it true, and that value also releases the writer.
    boost::asio::post(io, [&] { loopRan = session->isReadingKubeConfig(); });
    EXPECT_TRUE(runUntil([&] { return !session->isReadingKubeConfig(); }));
    writer.join();
    EXPECT_TRUE(loopRan) << "the main loop was held up by the read";
    EXPECT_EQ(session->currentContextName(), "admin");
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    finish(session);
}

// The first load fixes the requested context. The second names one that exists and would connect,
// so an unchanged phase and request show that it was ignored, not that it merely failed.
TEST_F(ClusterSessionLifecycleTest, ASecondLoadChangesNothing)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("ghost"));
    const auto phase = session->phase();
    load(*session, std::string("admin"));
    EXPECT_EQ(session->phase(), phase);
    EXPECT_EQ(session->requestedContext(), "ghost");
    finish(session);
}

// A requested context that is missing is not replaced by the kubeconfig's current one. The session
// keeps the name, stays without a client and waits for the file to change.
TEST_F(ClusterSessionLifecycleTest, AMissingRequestedContextIsBoundOnceTheKubeconfigGainsIt)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("ghost"));
    EXPECT_EQ(session->phase(),
              Phase::contextGone("Context ghost is missing from kubeconfig. Choose another context to rebind."));
    EXPECT_EQ(session->currentContextName(), "ghost");
    EXPECT_FALSE(session->dynamicClient());
    // The catalogue of contexts is filled even though none was bound, so that another can be
    // chosen.
    EXPECT_EQ(session->contexts().size(), 5u);

    // The new item is simply appended, which works only while the contexts list is the last thing
    // in the text.
    writeKubeconfig(kubeconfigText() + "- name: ghost\n  context:\n    cluster: kubetest\n    user: " +
                    server.credentials().tokenUser + "\n");
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(session->currentContextName(), "ghost");
    // The name is stored as the selected context once it has been bound, so a later session
    // without a request will prefer it.
    EXPECT_EQ(defaults->textValue("dorvane.selectedContext"), "ghost");
    finish(session);
}

// A failed first load is not final: the session goes on watching the path, and the file's
// appearance leads to a bind without another call to load.
TEST_F(ClusterSessionLifecycleTest, AKubeconfigCreatedLaterIsLoadedAndBound)
{
    auto session = newSession();
    load(*session, std::nullopt);
    ASSERT_EQ(session->phase().kind(), Phase::Case::failed);

    server.writeKubeconfig(kubeconfig);
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(session->currentContextName(), "admin"); // the kubeconfig's current context
    finish(session);
}

// With no request, the stored choice comes before the kubeconfig's current context. Here "basic"
// is stored while the file names "admin", so the two sources can be told apart.
TEST_F(ClusterSessionLifecycleTest, ThePreviouslyBoundContextIsPreferredWithoutARequest)
{
    server.writeKubeconfig(kubeconfig);
    defaults->set("dorvane.selectedContext", "basic");
    auto session = newSession();
    // The loop may run on past the read until the connection is up: each phase is taken as it comes.
    std::vector<std::pair<Phase, std::optional<std::string>>> phases;
    // Phase and context name are taken together at the moment of the signal. The second entry
    // thereby also shows that the name is already set when the connecting phase is announced.
    auto recording = session->phaseChanged.connect(
        [&] { phases.emplace_back(session->phase(), session->currentContextName()); });
    load(*session, std::nullopt);
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[0].first, Phase::loadingConfig());
    EXPECT_EQ(phases[1].first, Phase::connecting());
    EXPECT_EQ(phases[1].second, "basic");

    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(session->currentContextName(), "basic");
    const auto requests = server.requests();
    // The context name alone would not prove which credentials are in use, so the user the server
    // saw on the namespace request is compared too.
    const auto namespaces = std::find_if(requests.begin(), requests.end(),
                                         [](const auto& request) { return request.path == "/api/v1/namespaces"; });
    ASSERT_NE(namespaces, requests.end());
    EXPECT_EQ(namespaces->user, server.credentials().basicUser);
    finish(session);
}

// Makes three edits to the file in turn: one to another context, one to the bound context and one
// that removes the bound context. Only the last two may touch the connection, and only the last
// may end it.
TEST_F(ClusterSessionLifecycleTest, OnlyAnEditOfTheBoundContextRebinds)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("token"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    // Kept to recognise a rebind: a new connect has a different task, while a mere read of the
    // file leaves this one in place.
    const auto firstConnect = session->connectTask();
    const auto firstClient = session->dynamicClient();
    int reads = 0;
    auto counting = session->kubeConfigChanged.connect([&] { ++reads; });

    // Another context's namespace: the file is read again, the session stays as it is.
    writeKubeconfig(editedKubeconfig("user: " + server.credentials().restrictedUser + "\n    namespace: default",
                                     "user: " + server.credentials().restrictedUser + "\n    namespace: elsewhere"));
    ASSERT_TRUE(runUntil([&] { return reads > 0; }));
    runFor(1200ms); // the watcher re-arms on the new file and reports once more
    EXPECT_EQ(session->connectTask(), firstConnect);
    EXPECT_EQ(session->phase(), Phase::connected());
    EXPECT_TRUE(session->dynamicClient());

    // The bound context's namespace: a new bind and connect.
    const int before = reads;
    writeKubeconfig(editedKubeconfig("user: " + server.credentials().tokenUser + "\n    namespace: default",
                                     "user: " + server.credentials().tokenUser + "\n    namespace: kube-system"));
    ASSERT_TRUE(runUntil([&] { return reads > before && session->connectTask() != firstConnect; }));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(session->contexts().front().name, "admin");
    EXPECT_EQ(session->activeContextSignature()->defaultNamespace, "kube-system");
    ASSERT_TRUE(session->namespaceScope());
    EXPECT_EQ(session->namespaceScope()->name(), "default"); // the stored choice still wins

    // The bound context removed: everything stops; the catalogue and the choices stay.
    const auto catalogSize = session->catalog().size();
    std::string text = kubeconfigText();
    const auto start = text.find("- name: token\n");
    // Everything from the token item up to the restricted item is cut, so these two have to be
    // neighbours in the list. Otherwise the edit would remove other contexts as well.
    const auto end = text.find("- name: restricted\n", start);
    ASSERT_NE(start, std::string::npos);
    text.erase(start, end - start);
    writeKubeconfig(text);
    ASSERT_TRUE(runUntil([&] { return session->phase().kind() == Phase::Case::contextGone; }));
    // A context that was bound before says "was removed"; one that a load never found says "is
    // missing" and asks for another choice.
    EXPECT_EQ(session->phase().message(), "Context token was removed from kubeconfig");
    EXPECT_FALSE(session->dynamicClient());
    EXPECT_FALSE(session->client());
    EXPECT_FALSE(session->clientConfig());
    EXPECT_FALSE(session->activeMainWatcher());
    EXPECT_FALSE(session->namespaceWatcher());
    EXPECT_EQ(session->watchMultiplexer().entryCount(), 0u);
    EXPECT_EQ(session->podWatcher().state(), dorvane::PodWatcher::State::idle());
    EXPECT_FALSE(session->podWatcher().consumeTask());
    EXPECT_EQ(session->metrics().available(), std::nullopt);
    EXPECT_EQ(session->catalog().size(), catalogSize);
    EXPECT_TRUE(session->selectedKind());
    EXPECT_EQ(session->currentContextName(), "token");
    // The session's own state is cleared at once, but the server sees the watches end only when
    // their connections close, hence the wait.
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
    finish(session);
}

// Holds the namespace list to keep a connect unfinished while the file is edited. An edit
// elsewhere must leave that connect running; an edit of the bound context must replace it, and the
// late answer to the old one must have no effect.
TEST_F(ClusterSessionLifecycleTest, AnEditDuringTheConnectRestartsItOnlyForTheBoundContext)
{
    server.writeKubeconfig(kubeconfig);
    // Every request to the path is held, the live namespace list's too, until the fault is cleared.
    kubetest::Fault slow;
    slow.delayBeforeHead = 4000ms;
    server.setFault("/api/v1/namespaces", slow);
    auto namespaceLists = [&] { // the connect's own, unpaged lists (the live namespace list is paged)
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path == "/api/v1/namespaces" && request.rawQuery.empty())
                ++count;
        return count;
    };
    auto session = newSession();
    load(*session, std::string("token"));
    // The request has reached the server, so the connect is now waiting on the held list and the
    // edit below falls in the middle of it.
    ASSERT_TRUE(runUntil([&] { return namespaceLists() == 1; }));
    const auto first = session->connectTask();
    int reads = 0;
    auto counting = session->kubeConfigChanged.connect([&] { ++reads; });

    // Another context changes while the list is held: the same connect goes on and finishes.
    writeKubeconfig(editedKubeconfig("user: " + server.credentials().restrictedUser + "\n    namespace: default",
                                     "user: " + server.credentials().restrictedUser + "\n    namespace: elsewhere"));
    ASSERT_TRUE(runUntil([&] { return reads > 0; }));
    server.clearFaults();
    // Looked at before the loop is waited on again, since the connect can finish as soon as its
    // list is answered.
    EXPECT_EQ(session->phase(), Phase::connecting());
    EXPECT_EQ(session->connectTask(), first);
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(session->connectTask(), first);
    // A restarted connect would have asked for the list a second time.
    EXPECT_EQ(namespaceLists(), 1u);

    // The bound context changes while the list is held: that connect is dropped for a fresh one.
    server.setFault("/api/v1/namespaces", slow);
    // The file is unchanged, but a reload binds again anyway. That gives a second connect to hold,
    // and the second unpaged list shows that it has got that far.
    reload(*session);
    ASSERT_TRUE(runUntil([&] { return namespaceLists() == 2; }));
    const auto second = session->connectTask();
    int published = 0;
    // Counts only signals that come with a client in place. A signal sent while there is none must
    // not be taken for a finished connection.
    auto publishing = session->dynamicClientChanged.connect([&] {
        if (session->dynamicClient())
            ++published;
    });
    const int before = reads;
    writeKubeconfig(editedKubeconfig("user: " + server.credentials().tokenUser + "\n    namespace: default",
                                     "user: " + server.credentials().tokenUser + "\n    namespace: kube-system"));
    ASSERT_TRUE(runUntil([&] { return reads > before; }));
    server.clearFaults();
    EXPECT_NE(session->connectTask(), second);
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    // Longer than the 4000 ms hold, so even a list held for its full delay has been answered by
    // now. Had the dropped connect gone on, it would have published a second client.
    runFor(4500ms); // the dropped connect's held list has come back meanwhile
    EXPECT_EQ(published, 1);
    EXPECT_EQ(session->activeContextSignature()->defaultNamespace, "kube-system");
    finish(session);
}

// A file saved half-way must not cost a working connection. The parse error is swallowed: no
// change is announced, and phase and connect task stay as they were.
TEST_F(ClusterSessionLifecycleTest, AnUnreadableChangeIsIgnored)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    const auto connect = session->connectTask();
    int reads = 0;
    auto counting = session->kubeConfigChanged.connect([&] { ++reads; });

    writeKubeconfig("contexts: [unclosed\n");
    // Nothing is expected to happen, so there is no condition to wait for and a fixed time is
    // given to the watcher instead.
    runFor(1500ms);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(session->phase(), Phase::connected());
    EXPECT_EQ(session->connectTask(), connect);
    finish(session);
}

// Unlike a change seen by the watcher, an explicit reload binds again even when the text is the
// same, and it gives up the connection when the file cannot be read.
TEST_F(ClusterSessionLifecycleTest, ReloadAlwaysRebindsAndReportsAnUnreadableFile)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    const auto connect = session->connectTask();

    reload(*session);
    EXPECT_EQ(session->phase(), Phase::connecting());
    EXPECT_NE(session->connectTask(), connect);
    // The selection is empty while the new connection is being made and comes back as pods once it
    // is up.
    EXPECT_FALSE(session->selectedKind());
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    ASSERT_TRUE(session->selectedKind());
    EXPECT_EQ(session->selectedKind()->id(), "pods");

    std::filesystem::remove(kubeconfig);
    reload(*session);
    EXPECT_EQ(session->phase().kind(), Phase::Case::failed);
    EXPECT_EQ(session->phase().message().rfind("Could not reload kubeconfig: ", 0), 0u) << session->phase().message();
    // After a failed reload no client and no shared watch may be left over from the old
    // connection.
    EXPECT_FALSE(session->dynamicClient());
    EXPECT_EQ(session->watchMultiplexer().entryCount(), 0u);
    finish(session);
}

// The context was never found, neither by the load nor by the reload, yet the text changes from
// "is missing" to "was removed": the wording depends on which call looked for it.
TEST_F(ClusterSessionLifecycleTest, ReloadOfAMissingRequestedContextSaysItWasRemoved)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("ghost"));
    reload(*session);
    EXPECT_EQ(session->phase(), Phase::contextGone("Context ghost was removed from kubeconfig"));
    finish(session);
}

// Forwards belong to one connection. Both a new bind and a teardown must empty the list and close
// the local listeners, and after the rebind a new forward must work again.
TEST_F(ClusterSessionLifecycleTest, ARebindAndTheTeardownStopTheSessionsPortForwards)
{
    server.writeKubeconfig(kubeconfig);
    // The forward needs both the running pod and something behind its port, so the two are set up
    // before the session connects.
    server.seed(pftest::runningPod("default", "web-0"));
    server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
    auto session = newSession();
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));

    const auto first = forward(*session, "web-0", 8080);
    ASSERT_EQ(session->portForwards().forwards().size(), 1u);
    EXPECT_TRUE(accepts(first));

    reload(*session);
    // The list is empty as soon as the reload returns, while the listening socket may close a
    // little later. That is why the port is polled and the list is not.
    EXPECT_TRUE(session->portForwards().forwards().empty());
    EXPECT_TRUE(runUntil([&] { return !accepts(first); }));

    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    const auto second = forward(*session, "web-0", 8080);
    EXPECT_TRUE(accepts(second));
    onMain([&] { session->teardown(); });
    EXPECT_TRUE(session->portForwards().forwards().empty());
    EXPECT_TRUE(runUntil([&] { return !accepts(second); }));
    finish(session);
}

// Teardown stops work but does not rewrite what the session shows: phase and context name stay,
// while clients, watcher and shared watches go. The second call finds nothing left to stop.
TEST_F(ClusterSessionLifecycleTest, TeardownStopsEverythingAndIsHarmlessTwice)
{
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    // At least one watch has to be open first, or the later count of zero would prove nothing.
    ASSERT_TRUE(runUntil([&] { return server.openWatches() > 0; }));

    onMain([&] { session->teardown(); });
    onMain([&] { session->teardown(); });
    EXPECT_EQ(session->phase(), Phase::connected()); // left as it was
    EXPECT_EQ(session->currentContextName(), "admin");
    EXPECT_FALSE(session->configWatcher());
    EXPECT_FALSE(session->dynamicClient());
    EXPECT_FALSE(session->client());
    EXPECT_EQ(session->watchMultiplexer().entryCount(), 0u);
    // Cancelled tasks finish only when the loop runs them once more, so the count falls to zero
    // after teardown has returned, not within it.
    ASSERT_TRUE(runUntil([&] { return session->runningTaskCount() == 0; }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
    finish(session);
}

// Binds again while the first connect still waits for its namespace list. The older answer comes
// later and is a refusal, so any trace of it in the session would be easy to see.
TEST_F(ClusterSessionLifecycleTest, ABindDuringTheNamespaceListPublishesOnlyTheNewerConnection)
{
    server.writeKubeconfig(kubeconfig);
    kubetest::Fault slow;
    // Only the first request is delayed and refused. The newer connect asks for the same path and
    // gets the normal answer.
    slow.times = 1;
    slow.delayBeforeHead = 1500ms;
    slow.status = 403;
    slow.body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","code":403})";
    server.setFault("/api/v1/namespaces", slow);

    auto session = newSession();
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] {
        for (const auto& request : server.requests())
            if (request.path == "/api/v1/namespaces")
                return true;
        return false;
    }));
    int published = 0;
    auto counting = session->dynamicClientChanged.connect([&] {
        if (session->dynamicClient())
            ++published;
    });
    // The same context is bound on purpose: the older connect has to be told apart by being older,
    // as its name gives no hint.
    onMain([&] { session->bindContext("admin"); });
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    // Outlasts the 1500 ms delay, so the refusal has arrived before the counts are checked.
    runFor(2000ms); // the refused, older list has come back meanwhile
    EXPECT_EQ(published, 1);
    // The 403 of the older list would show up here if it were still listened to.
    EXPECT_FALSE(session->namespaceDiscoveryError());
    EXPECT_TRUE(session->namespaceWatcher());
    EXPECT_EQ(session->phase(), Phase::connected());
    finish(session);
}


// Dropped without a teardown while its loops wait on the server (the watches, the definition
// watch, the kubeconfig watch) or while it still connects: no task keeps the session, and nothing
// of it runs afterwards.
TEST_F(ClusterSessionLifecycleTest, DroppingTheLastReferenceEndsEveryLoop)
{
    server.writeKubeconfig(kubeconfig);
    // The first round drops a connected session with open watches, the second one that is still
    // connecting.
    for (const bool waitForConnection : {true, false}) {
        auto session = newSession();
        if (!waitForConnection) {
            // Held, so that the drop finds the connect suspended on it, the connect's first request.
            kubetest::Fault held;
            // One request is enough to hold the connect, and the fault is used up before anything
            // else asks for the path.
            held.times = 1;
            held.delayBeforeHead = 1000ms;
            server.setFault("/api/v1/namespaces", held);
        }
        onMain([&] { session->loadKubeConfig("admin"); });
        if (waitForConnection) {
            ASSERT_TRUE(runUntil([&] { return connected(*session); }));
            ASSERT_TRUE(runUntil([&] { return server.openWatches() >= 2; }));
        } else {
            // Any recorded request will do, because the connect's first one is the held one.
            ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }));
        }
        // Expires only when no shared owner is left, so a task or handler that kept the session
        // alive would be caught right after the reset.
        std::weak_ptr<ClusterSession> weak = session;
        int notified = 0;
        boost::signals2::scoped_connection counting = session->phaseChanged.connect([&] { ++notified; });
        onMain([&] { session.reset(); });
        EXPECT_TRUE(weak.expired()) << waitForConnection;
        // The session's connections all close; a request it sent before the drop, still on its way
        // through the server, is recorded before its connection's end is seen.
        EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; })) << waitForConnection;
        // The order matters: once all connections are closed and the record is emptied, whatever
        // appears afterwards was sent by something that outlived the session.
        server.clearRequests();
        // Longer than the 1000 ms hold, which leaves time for the delayed answer to wake a connect
        // that had not been ended.
        runFor(std::chrono::milliseconds(1500));
        std::string late;
        for (const auto& request : server.requests())
            late += " " + request.method + " " + request.path;
        EXPECT_EQ(late, "") << waitForConnection;
        EXPECT_EQ(notified, 0) << waitForConnection;
    }
}

} // namespace
