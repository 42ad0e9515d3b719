#include "Dorvane/stores/PortForwardCenter.h"

#include "Dorvane/streaming/PortForwardErrorText.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/PortForwardTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using dorvane::PortForwardCenter;
using namespace dorvane::streaming;
using namespace pftest;
namespace asio = boost::asio;
namespace forwardEvents = dorvane::streaming::PortForwardEvents;
using Destination = PortForwardCenter::Destination;
using Forward = PortForwardCenter::Forward;

namespace {

// A port nothing listens on right now.
std::uint16_t freePort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// What the centre gets when it starts a session, one entry per start; real sessions once the plan
// is used up.
enum class Next { fake, busy, heldFake, real };

struct Starts {
    std::deque<Next> plan;
    std::vector<std::uint16_t> requestedPorts;
    std::vector<std::shared_ptr<PortForwardEventStream>> fakes; // the event streams of fake sessions
    int fakeStops = 0;
    bool holdStart = false; // a heldFake waits while this is set
};

// Reconnect pauses, recorded; while `hold` is set they wait (cancellation ends the wait).
struct Sleeps {
    std::vector<PortForwardCenter::Duration> durations;
    bool hold = false;
};

asio::awaitable<void> waitWhile(const bool& flag)
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (flag) {
        timer.expires_after(std::chrono::milliseconds(2));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

class PortForwardCenterTest : public testing::Test {
protected:
    PortForwardCenterTest()
    {
        server.seed(runningPod("default", "web-0"));
        server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
    }

    ~PortForwardCenterTest() override
    {
        center.reset();
        loop.runFor(std::chrono::milliseconds(20));
        client.shutdown();
    }

    PortForwardCenter::Environment environment()
    {
        auto starts = starts_;
        auto sleeps = sleeps_;
        return {[starts](dorvane::kube::ClientConfiguration config, PortForwardSession::Resolve resolve,
                         std::uint16_t port) -> asio::awaitable<std::shared_ptr<PortForwardSession>> {
                    starts->requestedPorts.push_back(port);
                    const Next next = starts->plan.empty() ? Next::real : starts->plan.front();
                    if (!starts->plan.empty())
                        starts->plan.pop_front();
                    if (next == Next::real)
                        co_return co_await PortForwardSession::start(std::move(config), std::move(resolve), port);
                    if (next == Next::busy)
                        throw boost::system::system_error(asio::error::address_in_use, "bind");
                    if (next == Next::heldFake) {
                        // Deaf to the caller's cancellation, as a start already past its last wait is.
                        co_await asio::this_coro::reset_cancellation_state();
                        co_await waitWhile(starts->holdStart);
                    }
                    auto stream = std::make_shared<PortForwardEventStream>();
                    starts->fakes.push_back(stream);
                    co_return std::make_shared<PortForwardSession>(port == 0 ? 45000 : port, stream, [starts, stream] {
                        ++starts->fakeStops;
                        stream->push(forwardEvents::Terminated{PortForwardTermination::stopped()});
                        stream->finish();
                    });
                },
                [sleeps](PortForwardCenter::Duration duration) -> asio::awaitable<void> {
                    sleeps->durations.push_back(duration);
                    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
                    co_await waitWhile(sleeps->hold);
                }};
    }

    Forward start(Destination destination, std::uint16_t localPort = 0)
    {
        return loop.await(center->start(std::move(destination), localPort, clienttest::tokenConfig(server), client));
    }

    const Forward& only() const
    {
        EXPECT_EQ(center->forwards().size(), 1u);
        return center->forwards().front();
    }

    bool waitFor(const std::function<bool(const Forward&)>& done)
    {
        return loop.runUntil([&] { return center->forwards().size() == 1 && done(center->forwards().front()); });
    }

    bool refusesConnections(std::uint16_t port)
    {
        return loop.runUntil([&] {
            try {
                LocalClient refused(port);
                return false;
            } catch (const std::runtime_error&) {
                return true;
            }
        });
    }

    // Ends the listener of the latest fake session with a failure.
    void killFakeListener(const std::string& why = "Too many open files")
    {
        starts_->fakes.back()->push(forwardEvents::Terminated{PortForwardTermination::failed(why)});
        starts_->fakes.back()->finish();
    }

    kubetest::TestApiServer server;
    MainLoop loop;
    dorvane::client::DynamicClient client{clienttest::tokenConfig(server)};
    std::shared_ptr<Starts> starts_ = std::make_shared<Starts>();
    std::shared_ptr<Sleeps> sleeps_ = std::make_shared<Sleeps>();
    std::unique_ptr<PortForwardCenter> center = std::make_unique<PortForwardCenter>(environment());
};

const Destination echoPod = Destination::pod("default", "web-0", 8080);

TEST_F(PortForwardCenterTest, PodForwardTracksItsConnectionsUntilStopped)
{
    int notifications = 0;
    boost::signals2::scoped_connection counting = center->forwardsChanged.connect([&] { ++notifications; });
    const auto forward = start(echoPod);
    ASSERT_NE(forward.localPort, 0);
    EXPECT_EQ(only(), forward);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(forward.kubectlCommand(),
              "kubectl port-forward -n default pod/web-0 " + std::to_string(forward.localPort) + ":8080");

    LocalClient local(forward.localPort);
    local.send("ping");
    EXPECT_EQ(local.read(loop, 4), "ping");
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.activeConnections == 1 && f.lastResolvedPod == "web-0"; }));
    server.killPortForwards();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.activeConnections == 0; }));
    EXPECT_FALSE(only().isDead);

    center->stop(forward.id);
    EXPECT_TRUE(center->forwards().empty());
    // The listener goes with it.
    EXPECT_TRUE(refusesConnections(forward.localPort));
}

TEST_F(PortForwardCenterTest, BusyLocalPortAddsNoForward)
{
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::exception_ptr failure;
    try {
        start(echoPod, taken.local_endpoint().port());
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(isAddressInUse(failure));
    EXPECT_TRUE(center->forwards().empty());
}

TEST_F(PortForwardCenterTest, ServiceForwardReachesItsReadyBackend)
{
    server.seed(boost::json::parse(R"({"apiVersion":"discovery.k8s.io/v1","kind":"EndpointSlice",
        "metadata":{"name":"web-1","namespace":"default","labels":{"kubernetes.io/service-name":"web"}},
        "addressType":"IPv4","ports":[{"name":"http","port":8080,"protocol":"TCP"}],
        "endpoints":[{"addresses":["10.0.0.1"],"conditions":{"ready":true},
                      "targetRef":{"kind":"Pod","name":"web-0","namespace":"default"}}]})")
                    .as_object());
    const auto forward = start(Destination::service("default", "web", "http", 80));
    EXPECT_EQ(forward.destination.targetLabel(), "svc/web:80");
    EXPECT_EQ(forward.kubectlCommand(),
              "kubectl port-forward -n default service/web " + std::to_string(forward.localPort) + ":80");
    LocalClient local(forward.localPort);
    local.send("to the service");
    EXPECT_EQ(local.read(loop, 14), "to the service");
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.lastResolvedPod == "web-0"; }));
    EXPECT_FALSE(only().lastError);
}

TEST_F(PortForwardCenterTest, ServiceWithoutEndpointsShowsTheResolversText)
{
    const auto forward = start(Destination::service("default", "lonely", std::nullopt, 80));
    LocalClient local(forward.localPort);
    EXPECT_EQ(local.readToEnd(loop), "");
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.lastError.has_value() && f.activeConnections == 0; }));
    EXPECT_EQ(*only().lastError, "Service lonely has no endpoints \u2014 nothing is selected by it yet.");
    EXPECT_FALSE(only().isDead);
    center->clearError(forward.id);
    EXPECT_FALSE(only().lastError);
}

TEST_F(PortForwardCenterTest, StopAllForgetsEveryForwardOfTheSameDestination)
{
    const auto first = start(echoPod);
    const auto second = start(echoPod);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.localPort, second.localPort);
    ASSERT_EQ(center->forwards().size(), 2u);
    EXPECT_EQ(center->forwards()[0].id, first.id);
    center->stopAll();
    EXPECT_TRUE(center->forwards().empty());
    EXPECT_FALSE(center->forward(first.id));
    EXPECT_TRUE(refusesConnections(first.localPort));
    EXPECT_TRUE(refusesConnections(second.localPort));
}

TEST_F(PortForwardCenterTest, DeadForwardStaysDeadUntilRestartedOnTheSamePort)
{
    starts_->plan = {Next::fake};
    const auto port = freePort();
    const auto forward = start(echoPod, port);
    starts_->fakes.back()->push(forwardEvents::ConnectionOpened{});
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.activeConnections == 1; }));
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isDead; }));
    EXPECT_EQ(only().activeConnections, 0);
    EXPECT_EQ(only().lastError, "Too many open files");
    loop.runFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(only().isReconnecting);
    EXPECT_EQ(starts_->requestedPorts.size(), 1u);

    center->restart(forward.id);
    ASSERT_TRUE(waitFor([](const Forward& f) { return !f.isDead && !f.isReconnecting; }));
    EXPECT_FALSE(only().lastError);
    EXPECT_EQ(starts_->requestedPorts, (std::vector<std::uint16_t>{port, port}));
    LocalClient local(port);
    local.send("back");
    EXPECT_EQ(local.read(loop, 4), "back");
}

TEST_F(PortForwardCenterTest, RestartOnlyActsOnADeadForwardThatIsNotReconnecting)
{
    starts_->plan = {Next::fake, Next::busy, Next::fake};
    const auto forward = start(echoPod);
    center->restart(forward.id); // running: nothing
    loop.runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(starts_->requestedPorts.size(), 1u);

    sleeps_->hold = true;
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isDead; }));
    center->restart(forward.id);
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isReconnecting && f.lastError != "Too many open files"; }));
    center->restart(forward.id); // already reconnecting: nothing
    center->setAutoReconnect(true, forward.id);
    loop.runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
    sleeps_->hold = false;
    ASSERT_TRUE(waitFor([](const Forward& f) { return !f.isDead && !f.isReconnecting; }));
    EXPECT_EQ(starts_->requestedPorts.size(), 3u);
    // Every start of this forward asked for the port the first one bound.
    EXPECT_EQ(starts_->requestedPorts[1], 45000);
    EXPECT_EQ(starts_->requestedPorts[2], 45000);
}

TEST_F(PortForwardCenterTest, AutoReconnectRetriesWithTheScheduleAndText)
{
    starts_->plan = {Next::fake};
    for (int i = 0; i < 8; ++i)
        starts_->plan.push_back(Next::busy);
    starts_->plan.push_back(Next::fake);
    const auto forward = start(echoPod);
    center->setAutoReconnect(true, forward.id); // running: only the switch
    loop.runFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(only().autoReconnect);
    EXPECT_EQ(starts_->requestedPorts.size(), 1u);

    sleeps_->hold = true;
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isReconnecting && f.lastError != "Too many open files"; }));
    EXPECT_TRUE(only().isDead);
    EXPECT_EQ(only().lastError, "Reconnect failed: Address already in use. Retrying\u2026");
    // The first attempt came at once.
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
    sleeps_->hold = false;
    ASSERT_TRUE(waitFor([](const Forward& f) { return !f.isReconnecting; }));
    EXPECT_FALSE(only().isDead);
    EXPECT_FALSE(only().lastError);
    using std::chrono::milliseconds;
    const std::vector<PortForwardCenter::Duration> expected{milliseconds(500),  milliseconds(1000),  milliseconds(2000),
                                                            milliseconds(4000), milliseconds(8000),  milliseconds(16000),
                                                            milliseconds(30000), milliseconds(30000)};
    EXPECT_EQ(sleeps_->durations, expected);

    // The new session is monitored: its events count again.
    starts_->fakes.back()->push(forwardEvents::ConnectionOpened{});
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.activeConnections == 1; }));
}

TEST_F(PortForwardCenterTest, ReconnectBindsTheSamePortOnceItIsFree)
{
    starts_->plan = {Next::fake};
    const auto port = freePort();
    const auto forward = start(echoPod, port);
    center->setAutoReconnect(true, forward.id);
    asio::io_context io;
    auto squatter = std::make_unique<asio::ip::tcp::acceptor>(
        io, asio::ip::tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
    sleeps_->hold = true;
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.lastError && f.lastError->rfind("Reconnect failed: ", 0) == 0; }));
    EXPECT_EQ(only().lastError, "Reconnect failed: Address already in use. Retrying\u2026");
    squatter.reset();
    sleeps_->hold = false;
    ASSERT_TRUE(waitFor([](const Forward& f) { return !f.isReconnecting && !f.isDead; }));
    EXPECT_EQ(only().localPort, port);
    LocalClient local(port);
    local.send("same port");
    EXPECT_EQ(local.read(loop, 9), "same port");
}

TEST_F(PortForwardCenterTest, SwitchingAutoReconnectOnForADeadForwardReconnectsAtOnce)
{
    starts_->plan = {Next::fake, Next::fake};
    const auto forward = start(echoPod);
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isDead; }));
    center->setAutoReconnect(true, forward.id);
    ASSERT_TRUE(waitFor([](const Forward& f) { return !f.isDead; }));
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
    EXPECT_TRUE(sleeps_->durations.empty());

    // Off again: a later death leaves the forward dead.
    center->setAutoReconnect(false, forward.id);
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isDead; }));
    loop.runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
}

TEST_F(PortForwardCenterTest, ForwardStoppedWhileReconnectingDoesNotComeBack)
{
    starts_->plan = {Next::fake, Next::heldFake};
    const auto forward = start(echoPod);
    starts_->holdStart = true;
    center->setAutoReconnect(true, forward.id);
    killFakeListener();
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.isReconnecting; }));
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
    center->stop(forward.id);
    EXPECT_TRUE(center->forwards().empty());
    starts_->holdStart = false;
    loop.runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(center->forwards().empty());
    // The first session was stopped by stop(), the one that came back in flight by the loop.
    EXPECT_EQ(starts_->fakeStops, 2);
    EXPECT_EQ(starts_->requestedPorts.size(), 2u);
}

TEST_F(PortForwardCenterTest, ConnectionCountNeverGoesBelowZero)
{
    starts_->plan = {Next::fake};
    start(echoPod);
    auto& stream = *starts_->fakes.back();
    stream.push(forwardEvents::ConnectionClosed{});
    stream.push(forwardEvents::ConnectionOpened{});
    stream.push(forwardEvents::Resolved{{"default", "web-0", 8080}});
    stream.push(forwardEvents::ConnectionFailed{"boom"});
    stream.push(forwardEvents::ConnectionClosed{});
    stream.push(forwardEvents::ConnectionClosed{});
    stream.push(forwardEvents::ConnectionOpened{});
    ASSERT_TRUE(waitFor([](const Forward& f) { return f.activeConnections == 1; }));
    EXPECT_EQ(only().lastResolvedPod, "web-0");
    EXPECT_EQ(only().lastError, "boom");
}

TEST_F(PortForwardCenterTest, ReleasingTheCentreStopsItsSessions)
{
    starts_->plan = {Next::fake};
    start(echoPod);
    center.reset();
    EXPECT_EQ(starts_->fakeStops, 1);
}

TEST(PortForwardCenterTexts, LabelsAndCommandLines)
{
    const Forward pod{{}, Destination::pod("default", "web-0", 80), 8080, 0, std::nullopt, std::nullopt,
                      false, false, false};
    EXPECT_EQ(pod.destination.targetLabel(), "web-0:80");
    EXPECT_EQ(pod.kubectlCommand(), "kubectl port-forward -n default pod/web-0 8080:80");
    const Forward service{{}, Destination::service("default", "web", "metrics", 80), 8080, 0, std::nullopt,
                          std::nullopt, false, false, false};
    EXPECT_EQ(service.destination.targetLabel(), "svc/web:80");
    EXPECT_EQ(service.kubectlCommand(), "kubectl port-forward -n default service/web 8080:80");
    EXPECT_NE(Destination::service("default", "web", "metrics", 80).hash(),
              Destination::service("default", "web", std::nullopt, 80).hash());
    EXPECT_NE(Destination::pod("a", "b", 1), Destination::pod("a", "b", 2));
}

// A forward's copyable command, pasted into a shell: the machine's kubectl runs it against the test
// API server through `sh -c`, forwards the same port for a plain name, and sees a hostile name as
// the one word it is.
const char* const kubectlPath = "/usr/bin/kubectl";

class PortForwardCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kubectlPath, X_OK) != 0)
            GTEST_SKIP() << "kubectl is not installed at " << kubectlPath;
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-forward-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        server.writeKubeconfig(folder / "config");
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})").as_object());
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"shop"},
            "spec":{"nodeName":"node-a","containers":[{"name":"web","image":"web:1","ports":[{"containerPort":8080}]}]},
            "status":{"phase":"Running","podIP":"10.244.0.9"}})")
                        .as_object());
        server.setPortBackend("shop", "web-0", 8080, kubetest::PortBackend::echo());
    }
    void TearDown() override
    {
        stop();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    static std::string commandFor(Destination destination, std::uint16_t localPort)
    {
        const PortForwardCenter::Forward forward{{}, std::move(destination), localPort, 0, std::nullopt, std::nullopt,
                                                 false, false, false};
        return forward.kubectlCommand();
    }

    // Ends the pasted command, and whatever it started, if it still runs.
    void stop()
    {
        if (shell <= 0)
            return;
        ::kill(-shell, SIGTERM);
        int status = 0;
        ::waitpid(shell, &status, 0);
        shell = -1;
    }

    // Starts the text as a user pasting it would, in the test folder and a process group of its
    // own; its output goes to output.txt.
    void paste(const std::string& command)
    {
        std::ofstream(folder / "command.sh") << command << "\n";
        const std::string script = "cd '" + folder.string() + "' && HOME='" + folder.string() + "' KUBECONFIG='" +
                                   (folder / "config").string() +
                                   "' PATH=/usr/bin:/bin exec sh -c \"$(cat command.sh)\" > output.txt 2>&1";
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
        posix_spawnattr_destroy(&attributes);
    }

    std::string output() const
    {
        std::ifstream in(folder / "output.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits, within a minute, for the pasted command to print `text` or to end.
    bool outputShows(const std::string& text)
    {
        for (int i = 0; i < 1200; ++i) {
            if (output().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(shell, &status, WNOHANG) == shell) {
                shell = -1;
                return output().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    kubetest::TestApiServer server;
    std::filesystem::path folder;
    pid_t shell = -1;
};

TEST_F(PortForwardCommandTest, ThePastedCommandForwardsTheSamePort)
{
    const std::uint16_t port = freePort();
    paste(commandFor(Destination::pod("shop", "web-0", 8080), port));
    ASSERT_TRUE(outputShows("Forwarding from 127.0.0.1:" + std::to_string(port) + " -> 8080")) << output();

    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer(std::string("ping")));
    std::string echoed(4, '\0');
    asio::read(socket, asio::buffer(echoed));
    EXPECT_EQ(echoed, "ping");
}

TEST_F(PortForwardCommandTest, AHostileNameReachesKubectlAsOneWord)
{
    const std::string ns = "shop$(touch ns)";
    const std::string name = "web-0;touch x 'q' `touch y`";
    const struct {
        Destination destination;
        std::string refusal;
    } cases[] = {
        {Destination::pod(ns, "web-0", 8080), "namespaces \"" + ns + "\" not found"},
        {Destination::pod("shop", name, 8080), "pods \"" + name + "\" not found"},
        {Destination::service("shop", name, std::nullopt, 80), "services \"" + name + "\" not found"},
    };
    for (const auto& c : cases) {
        paste(commandFor(c.destination, freePort()));
        EXPECT_TRUE(outputShows(c.refusal)) << output();
        for (const char* planted : {"ns", "x", "y"})
            EXPECT_FALSE(std::filesystem::exists(folder / planted)) << planted << " was made by: " << output();
        stop();
    }
}

} // namespace
