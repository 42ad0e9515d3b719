/*
 * Exercises the buttons of a port-forward row end to end, with simulated clicks against a test API
 * server and forwards that carry real TCP traffic. The fixture replaces the centre's session
 * starter, so a session it hands out wraps a real one and receives that session's events through
 * `relay`, the one place where an ordinary end can be turned into a failure. A test connects
 * first, then starts its forwards, then shows the panel, and polls with `waitUntil` because rows
 * follow the centre asynchronously. The last test gives the command copied from a row to the real
 * kubectl and checks that it reaches the same pod.
 */
#include "Dorvane/stores/ui/ForwardRow.h"
#include "Dorvane/stores/ui/PortForwardPanelView.h"
#include "Dorvane/stores/ui/PortForwardToolbarButton.h"

#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/streaming/PortForwardSession.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::ui::ForwardRow;
using dorvane::ui::PortForwardPanelView;
using dorvane::ui::PortForwardToolbarButton;
namespace asio = boost::asio;
namespace forwardEvents = dorvane::streaming::PortForwardEvents;

namespace {

// Real listeners whose end the test can force: each start runs a real session and relays its events,
// and `failAll` stops the real listener and reports that it died, as a listener whose socket failed.
struct Listeners {
    // One start made through the fixture's hook. `failed` tells `relay` to report the coming end
    // as a failure; it stays false for a session that is simply stopped.
    struct Started {
        // Owns the real listener and is what gets cancelled; its local port is the one the wrapper
        // reports.
        std::shared_ptr<streaming::PortForwardSession> real;
        // The stream the wrapper session exposes in place of the real one's.
        std::shared_ptr<streaming::PortForwardEventStream> relayed;
        bool failed = false;
    };
    // Grows with each start and is never trimmed, so sessions that have already ended stay in it.
    std::vector<std::shared_ptr<Started>> started;

    void failAll()
    {
        for (auto& one : started) {
            // An entry failed by an earlier call is left alone, so only sessions started since
            // then are cancelled.
            if (one->failed)
                continue;
            // Set before the cancel: `relay` reads the flag when the end arrives, and would
            // otherwise pass it on as an ordinary one.
            one->failed = true;
            one->real->cancel();
        }
    }
};

// Copies events from the real session to the relayed stream until the real one has no more. The
// pointer is taken by value, so the coroutine frame keeps the entry alive while it is suspended.
asio::awaitable<void> relay(std::shared_ptr<Listeners::Started> one)
{
    while (auto event = co_await one->real->events().next()) {
        // Only a termination that follows `failAll` is rewritten; a stop from the row's button
        // arrives unchanged.
        if (auto* end = std::get_if<forwardEvents::Terminated>(&*event); end && one->failed)
            end->termination = streaming::PortForwardTermination::failed("accept: Too many open files");
        // The move comes last because `end` points into the event.
        one->relayed->push(std::move(*event));
    }
    // Closes the relayed stream once the real one is exhausted, so its reader does not wait for an
    // event that cannot come.
    one->relayed->finish();
}

// Accepts a null row and answers with an empty string, so a wait condition can poll it while the
// panel has no single row; the empty string matches none of the expected states.
QString chipText(ForwardRow* row)
{
    auto* chip = row ? row->findChild<components::ui::StatusChip*>() : nullptr;
    return chip ? chip->text() : QString();
}

// Runs a program with `args`, its output going to `log`; returns its process id.
pid_t spawn(const std::vector<std::string>& args, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the log first and then duplicated onto 2. The actions run in this
    // order, so swapping them would leave the error output out of the log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers borrow from `args`, which outlives the call, and the array must end with a null
    // pointer.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // `posix_spawn` takes a path and does not search PATH, so the first word must be a full path.
    // It reports failure through its return value, which becomes a process id of -1 here.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Splits at whitespace and knows no quoting, which is enough for the copied command: "kubectl
// port-forward -n default pod/web-0 40000:8080" gives six words.
std::vector<std::string> words(const std::string& command)
{
    std::vector<std::string> out;
    std::istringstream in(command);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// True only when the four bytes sent to the loopback port come back unchanged. The wait for them
// blocks the calling thread.
bool echoes(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)::send(fd, "ping", 4, MSG_NOSIGNAL);
        // Limits the wait to two seconds; without it, a forward that accepts the connection and
        // never answers would hang the test.
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[8] = {};
        // MSG_WAITALL gathers the four bytes even if they arrive in pieces; a closed connection or
        // the timeout gives fewer and makes the result false.
        ok = ::recv(fd, buffer, 4, MSG_WAITALL) == 4 && std::string(buffer, 4) == "ping";
    }
    ::close(fd);
    return ok;
}

// Takes the addresses the desktop would open in a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Found by its name through Qt's meta-object when the URL handler is called, so it has to stay
    // a slot called "open".
    void open(const QUrl& url) { opened.push_back(url); }
};

// Binding to port 0 lets the system choose a number. The acceptor closes on return, which releases
// that number for the caller's program.
std::uint16_t freePort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

} // namespace

class ForwardRowActionsTest : public UiSessionBench {
protected:
    ForwardRowActionsTest()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
            "spec":{"containers":[{"name":"web","image":"web:1"}]},"status":{"phase":"Running"}})")
                        .as_object());
        // The pod's port 8080 sends back what it receives, which is what `echoes` relies on.
        server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
        // The starter captures this copy instead of the fixture, so the list lives as long as the
        // starter does.
        auto listeners = listeners_;
        // Starts the real session with the caller's own arguments, records it, then returns a
        // wrapper with the same local port but with the relayed events.
        portForwards.startSession = [listeners](kube::ClientConfiguration config, streaming::PortForwardSession::Resolve resolve,
                                                std::uint16_t port) -> asio::awaitable<std::shared_ptr<streaming::PortForwardSession>> {
            auto one = std::make_shared<Listeners::Started>();
            one->real = co_await streaming::PortForwardSession::start(std::move(config), std::move(resolve), port);
            // Must exist before the relay is spawned, since the relay pushes into it.
            one->relayed = std::make_shared<streaming::PortForwardEventStream>();
            listeners->started.push_back(one);
            asio::co_spawn(co_await asio::this_coro::executor, relay(one), asio::detached);
            // The wrapper's cancel holds the entry weakly: it does not extend the entry's life,
            // and it does nothing once the entry is gone.
            std::weak_ptr<Listeners::Started> weak = one;
            co_return std::make_shared<streaming::PortForwardSession>(one->real->localPort(), one->relayed, [weak] {
                if (auto held = weak.lock())
                    held->real->cancel();
            });
        };
    }

    // Needs `connect()` first, since it dereferences the session's configuration and client. It
    // passes 0 as the local port, so tests read the chosen port from the forward.
    void startForward()
    {
        bool done = false;
        // Takes everything as parameters, which are kept in the coroutine frame; captures would
        // belong to the lambda object instead.
        auto run = [](PortForwardCenter& center, kube::ClientConfiguration config, client::DynamicClient client,
                      bool& done) -> asio::awaitable<void> {
            co_await center.start(PortForwardCenter::Destination::pod("default", "web-0", 8080), 0, std::move(config),
                                  std::move(client));
            done = true;
        };
        asio::co_spawn(async::mainExecutor(),
                       run(session->portForwards(), *session->clientConfig(), *session->dynamicClient(), done),
                       asio::detached);
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // The window owns the toolbar as its Qt parent, so the raw pointer is valid for as long as the
    // window is.
    void showPanel()
    {
        window = std::make_unique<QWidget>();
        applyAppearance(window.get(), Appearance::light);
        toolbar = new PortForwardToolbarButton(session, window.get());
        window->resize(200, 40);
        window->show();
        toolbar->setPanelShown(true);
    }

    // Null unless the panel exists and holds exactly one row. Wait conditions call it again on
    // every poll, so they see the row the panel holds at that moment.
    ForwardRow* onlyRow() const
    {
        auto* panel = toolbar->panel();
        return panel && panel->rows().size() == 1 ? panel->rows().front() : nullptr;
    }

    // Initialised before the constructor's body runs, which copies the pointer into the starter.
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    // A member of the derived class, so the widgets are destroyed before anything the base class
    // holds.
    std::unique_ptr<QWidget> window;
    PortForwardToolbarButton* toolbar = nullptr;
};

TEST_F(ForwardRowActionsTest, ADeadListenerShowsFailedWithRestartAndComesBackOnItsPort)
{
    connect();
    startForward();
    showPanel();
    // Read before the failure, to compare with the port after the restart.
    const auto port = session->portForwards().forwards().front().localPort;
    ASSERT_EQ(chipText(onlyRow()), QStringLiteral("Idle"));
    listeners_->failAll();
    ASSERT_TRUE(waitUntil([&] { return chipText(onlyRow()) == QStringLiteral("Failed"); }));
    ForwardRow* row = onlyRow();
    ASSERT_NE(row->restartButton(), nullptr);
    EXPECT_EQ(row->restartButton()->accessibleName(), QStringLiteral("Restart"));
    EXPECT_FALSE(row->openButton()->isEnabled());
    saveInBothAppearances(toolbar->panel()->window(), "portforward", "panel-failed");

    QTest::mouseClick(row->restartButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chipText(onlyRow()) == QStringLiteral("Idle"); }));
    EXPECT_EQ(onlyRow()->restartButton(), nullptr);
    EXPECT_EQ(session->portForwards().forwards().front().localPort, port);
    EXPECT_TRUE(echoes(port)); // the same local port forwards again
}

TEST_F(ForwardRowActionsTest, AKilledBackendLeavesAWarningUntilDismissed)
{
    connect();
    startForward();
    showPanel();
    const auto port = session->portForwards().forwards().front().localPort;
    // Opened by hand because `echoes` closes its socket on return, and this connection has to stay
    // open until the backend is killed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    (void)::send(fd, "ping", 4, MSG_NOSIGNAL);
    // Waits for both ends: the chip counts the local connection and the server has the upstream
    // one. Killing earlier could find nothing to kill.
    ASSERT_TRUE(waitUntil([&] { return chipText(onlyRow()) == QStringLiteral("1 active") && server.openPortForwards() > 0; }));
    EXPECT_GT(server.killPortForwards(), 0u);
    ASSERT_TRUE(waitUntil([&] { return onlyRow() && onlyRow()->dismissButton() != nullptr; }));
    ::close(fd);
    // Closing the local socket brings the count back to zero while the banner stays: the warning
    // is kept apart from the chip's state.
    ASSERT_TRUE(waitUntil([&] { return chipText(onlyRow()) == QStringLiteral("Idle"); }));
    auto* banner = onlyRow()->findChild<components::ui::StatusBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->severity(), components::StatusSeverity::warning);
    EXPECT_FALSE(banner->accessibleName().isEmpty());
    // The message gets the lines it needs, up to three, and the whole text stays in its tooltip.
    auto* message = banner->findChild<components::ui::TokenLabel*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->toolTip(), banner->accessibleName());
    // With lines of 16 pixels, a text that needs five lines must get at least min(80, 48) = 48,
    // and a text of one line at least 16.
    EXPECT_GE(message->height(),
              std::min(message->heightForWidth(message->width()), 3 * message->fontMetrics().lineSpacing()));
    saveInBothAppearances(toolbar->panel()->window(), "portforward", "panel-warning");
    QTest::mouseClick(onlyRow()->dismissButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return onlyRow() && onlyRow()->dismissButton() == nullptr; }));
    // Dismissing clears the error in the centre too, not just the banner in the row.
    EXPECT_EQ(session->portForwards().forwards().front().lastError, std::nullopt);
}

TEST_F(ForwardRowActionsTest, OpenCopyAutoReconnectAndStop)
{
    connect();
    startForward();
    startForward();
    startForward();
    showPanel();
    EXPECT_EQ(toolbar->text(), QStringLiteral("Forwards \u00B7 3"));
    auto* panel = toolbar->panel();
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_EQ(panel->findChildren<components::ui::Divider*>().size(), 2); // between rows, not after the last
    saveInBothAppearances(panel->window(), "portforward", "panel-three");

    const auto& first = session->portForwards().forwards().front();
    // Copied as a number, because the stops at the end of the test remove the forward it comes
    // from.
    const auto port = first.localPort;
    ForwardRow* row = panel->rows().front();
    const QString command = QStringLiteral("kubectl port-forward -n default pod/web-0 %1:8080").arg(port);
    EXPECT_EQ(row->copyButton()->toolTip(), command);
    QTest::mouseClick(row->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);

    UrlCatcher catcher;
    // Diverts http addresses for the whole process, so it is undone straight after the click.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    EXPECT_EQ(row->openButton()->toolTip(), QStringLiteral("Open http://localhost:%1 in the browser").arg(port));
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.opened.size(), 1);
    // The tooltip says localhost while the address opened is the IPv4 loopback; the test holds
    // both to their exact form.
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    // On a live forward the toggle only records the choice.
    QTest::mouseClick(row->autoReconnectToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->portForwards().forwards().front().autoReconnect; }));
    EXPECT_FALSE(session->portForwards().forwards().front().isReconnecting);

    // Stops the front row each time and expects 2, 1 and then 0 forwards. Panel and row are
    // fetched anew on each turn, since the last stop removed the row used before.
    for (int left = 2; left >= 0; --left) {
        QTest::mouseClick(toolbar->panel()->rows().front()->stopButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return session->portForwards().forwards().size() == std::size_t(left); }));
    }
    EXPECT_EQ(toolbar->text(), QStringLiteral("Forwards"));
    ASSERT_TRUE(waitUntil([&] { return toolbar->panel() && toolbar->panel()->rows().empty(); }));
}

// The copied command, run by the real kubectl against the test API server.
TEST_F(ForwardRowActionsTest, KubectlAcceptsTheCopiedCommand)
{
    connect();
    startForward();
    showPanel();
    QTest::mouseClick(onlyRow()->copyButton(), Qt::LeftButton);
    auto args = words(QGuiApplication::clipboard()->text().toStdString());
    ASSERT_GE(args.size(), 6u);
    ASSERT_EQ(args[0], "kubectl");
    // kubectl listens on a port of its own; the rest of the command is used as copied.
    const auto kubectlPort = freePort();
    // The forward started above still holds the copied local port, so kubectl could not listen
    // there as well.
    args.back() = std::to_string(kubectlPort) + ":8080";
    args[0] = "/usr/bin/kubectl";
    // Options go straight after the program name, ahead of the copied subcommand, so the copied
    // words keep their order.
    args.insert(args.begin() + 1, {"--kubeconfig", kubeconfig.string(), "--context", "token"});
    // Drops what was recorded so far, so that `dialled` can only come from requests made after
    // this point.
    server.clearRequests();
    const std::string log = (folder / "kubectl.log").string();
    const pid_t pid = spawn(args, log);
    ASSERT_GT(pid, 0);
    bool forwarded = false;
    bool dialled = false;
    int status = 0;
    bool exited = false;
    // The result is ignored because the expectations at the end judge the outcome. Each flag stays
    // true once set, and an early exit of kubectl ends the wait without using up the limit.
    waitUntil([&] {
        forwarded = forwarded || echoes(kubectlPort);
        // Looked at after the echo attempt, so the poll that succeeds also sees the dial that made
        // it possible.
        for (const auto& request : server.requests())
            dialled = dialled || request.path == "/api/v1/namespaces/default/pods/web-0/portforward";
        // Once the child has been reaped it is not waited for again, and `status` keeps its value.
        exited = exited || ::waitpid(pid, &status, WNOHANG) == pid;
        return forwarded || exited;
    }, 20000);
    // Only a child that has not been reaped is signalled, since a reaped id may belong to another
    // process. The blocking wait then collects it.
    if (!exited) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
    // Read after the child has ended, so a failed expectation prints all that kubectl wrote.
    std::ifstream in(log);
    std::stringstream output;
    output << in.rdbuf();
    // kubectl took the command, dialled the right pod's port-forward endpoint, and its own local
    // port reached the pod.
    EXPECT_TRUE(dialled) << output.str();
    EXPECT_TRUE(forwarded) << output.str();
}

#include "ForwardRowActionsTest.moc"
