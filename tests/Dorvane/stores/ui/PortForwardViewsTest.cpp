/*
 * Exercises the ways a forward is started from the interface: the pod and service buttons, the
 * form each one opens, and the toolbar panel that lists the result. The fixture seeds one pod with
 * an echo backend and puts the pod's button and the panel's button on one window that shares the
 * bench's session. A click in a form goes to the session's forward centre, and the tests then read
 * both the centre and the widgets to see that they agree. Each test connects before it builds any
 * widget; a start is waited for, while field checks and changes of permission are expected to show
 * at once.
 */
#include "Dorvane/stores/ui/ForwardRow.h"
#include "Dorvane/stores/ui/NewPortForwardButton.h"
#include "Dorvane/stores/ui/NewPortForwardForm.h"
#include "Dorvane/stores/ui/NewServicePortForwardButton.h"
#include "Dorvane/stores/ui/PortForwardPanelView.h"
#include "Dorvane/stores/ui/PortForwardToolbarButton.h"

#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::ui::ForwardRow;
using dorvane::ui::NewPortForwardButton;
using dorvane::ui::NewPortForwardForm;
using dorvane::ui::NewServicePortForwardButton;
using dorvane::ui::PortForwardPanelView;
using dorvane::ui::PortForwardToolbarButton;

namespace {

// A blocking local client of a forwarded port that reads without waiting, so the loop keeps going.
class LocalSocket {
public:
    // Does not throw: a failed socket or connect only leaves `connected()` false, for the test to
    // assert.
    explicit LocalSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The descriptor is tested first, so `connect` is not called on a socket that was never
        // made.
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LocalSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; the default signal would
    // end the whole test process.
    void send(const std::string& data) { (void)::send(fd_, data.data(), data.size(), MSG_NOSIGNAL); }
    // Returns what has arrived so far, perhaps nothing. An empty buffer, a closed connection and
    // an error all end the loop the same way, so the caller has to keep polling and decide when it
    // has enough.
    std::string takeAvailable()
    {
        char buffer[4096];
        std::string out;
        for (;;) {
            // A reply longer than the buffer takes several turns: 5000 waiting bytes can come as
            // 4096 and then 904.
            const auto n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return out;
            out.append(buffer, std::size_t(n));
        }
    }

private:
    // Initialised in the constructor's initialiser list and closed by the destructor, so a
    // connection lasts as long as its object.
    int fd_;
    bool connected_ = false;
};

// What the panel's row of the only forward shows as its state.
QString stateOf(PortForwardPanelView* panel)
{
    // No panel, or any number of rows but one, gives an empty string, so a wait condition simply
    // does not match yet.
    if (!panel || panel->rows().size() != 1)
        return {};
    auto* chip = panel->rows().front()->findChild<components::ui::StatusChip*>();
    return chip ? chip->text() : QString();
}

void clickStart(NewPortForwardForm* form) { QTest::mouseClick(form->startButton(), Qt::LeftButton); }

} // namespace

class PortForwardViewsTest : public UiSessionBench {
protected:
    PortForwardViewsTest()
    {
        // The pod declares 8080 and 9090, the same ports as `declared()` lists.
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
            "spec":{"containers":[{"name":"web","image":"web:1","ports":[{"containerPort":8080,"name":"http"},
            {"containerPort":9090,"name":"metrics"}]}]},"status":{"phase":"Running"}})")
                        .as_object());
        // Only 8080 gets a backend here, and it is the only port the tests send traffic through.
        server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
    }

    // Written out by hand to match the seeded pod: the button is given this list directly, so a
    // change to the seed has to be repeated here. A label reads as port, name and container.
    std::vector<ForwardablePort> declared() const
    {
        return {{"http", 8080, "8080 \u00B7 http (web)"}, {"metrics", 9090, "9090 \u00B7 metrics (web)"}};
    }

    // A toolbar as the inspector shows it, with the pod's button.
    void buildToolbar()
    {
        window = std::make_unique<QWidget>();
        applyAppearance(window.get(), Appearance::light);
        auto* row = new QHBoxLayout(window.get());
        // The window is the parent of both buttons and owns them; the pointers in the fixture only
        // refer to them.
        podButton = new NewPortForwardButton(session, "default", "web-0", declared(), window.get());
        forwards = new PortForwardToolbarButton(session, window.get());
        row->addWidget(podButton);
        row->addStretch(1);
        row->addWidget(forwards);
        window->resize(480, 48);
        window->show();
    }

    NewPortForwardForm* openForm()
    {
        // Opens the form the way a user does. The check that follows is an EXPECT because gtest's
        // ASSERT macros cannot be used in a function that returns a value, so callers assert the
        // result themselves.
        QTest::mouseClick(podButton, Qt::LeftButton);
        auto* form = qobject_cast<NewPortForwardForm*>(podButton->form());
        EXPECT_NE(form, nullptr);
        return form;
    }

    PortForwardPanelView* openPanel()
    {
        // Clicks only when the panel is hidden, so a second call returns the panel that is already
        // open.
        if (!forwards->isPanelShown())
            QTest::mouseClick(forwards, Qt::LeftButton);
        return forwards->panel();
    }

    std::unique_ptr<QWidget> window;
    NewPortForwardButton* podButton = nullptr;
    PortForwardToolbarButton* forwards = nullptr;
};

TEST_F(PortForwardViewsTest, AFormStartsARealForwardThatThePanelFollows)
{
    connect();
    buildToolbar();
    EXPECT_EQ(forwards->text(), QStringLiteral("Forwards"));
    // Opened and closed once while there are no forwards, so that the later opening has an earlier
    // panel to replace.
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    auto* empty = panel->findChild<components::ui::EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, QStringLiteral("No port forwards"));
    saveInBothAppearances(forwards->panel()->window(), "portforward", "panel-empty");
    forwards->setPanelShown(false);

    auto* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->remotePortField()->text(), QStringLiteral("8080")); // the first declared port
    // An empty local field leaves the choice of port to the start; the forward then carries the
    // real number, which the test checks is not 0.
    EXPECT_EQ(form->localPortField()->text(), QString());
    saveInBothAppearances(form->window(), "portforward", "pod-form");
    clickStart(form);
    ASSERT_TRUE(waitUntil([&] { return !podButton->isFormShown(); })); // closes once the forward runs
    ASSERT_EQ(session->portForwards().forwards().size(), 1u);
    const auto port = session->portForwards().forwards().front().localPort;
    EXPECT_NE(port, 0);
    EXPECT_EQ(forwards->text(), QStringLiteral("Forwards \u00B7 1"));

    panel = openPanel();
    ASSERT_EQ(panel->rows().size(), 1u);
    // The panel of the earlier opening is gone from the popover, not left showing under the new one.
    const auto panels = panel->window()->findChildren<PortForwardPanelView*>();
    // Counts visible panels, not existing ones, since a replaced panel may still be a child of the
    // window. `isVisibleTo` asks about the panel within its window, whether or not the window
    // itself is on screen.
    EXPECT_EQ(std::count_if(panels.begin(), panels.end(),
                            [&](PortForwardPanelView* shown) { return shown->isVisibleTo(panel->window()); }),
              1);
    EXPECT_EQ(stateOf(panel), QStringLiteral("Idle"));
    EXPECT_EQ(panel->rows().front()->accessibleName(), QStringLiteral("localhost:%1").arg(port));
    saveInBothAppearances(panel->window(), "portforward", "panel-idle");

    // Lives to the end of the test, so the connection is still open when the "1 active" panel is
    // drawn.
    LocalSocket client(port);
    ASSERT_TRUE(client.connected());
    client.send("ping");
    std::string echoed;
    // The bytes are collected across polls because a reply may come in pieces, such as "pi" and
    // then "ng". The condition also waits for the chip, which follows the connection separately
    // from the data.
    ASSERT_TRUE(waitUntil([&] {
        echoed += client.takeAvailable();
        return echoed == "ping" && stateOf(forwards->panel()) == QStringLiteral("1 active");
    }));
    saveInBothAppearances(forwards->panel()->window(), "portforward", "panel-active");
}

// The remote port is checked before the local one, and the first that fails gives the message.
TEST_F(PortForwardViewsTest, TheFormChecksItsPortsInOrder)
{
    connect();
    buildToolbar();
    auto* form = openForm();
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* remote;
        const char* local;
        const char* error; // nullptr: the start goes ahead
    };
    // Spaces around the number, 0, a sign that makes it negative, 65536 and a number too long for
    // any integer type are all refused. "+80" and "080" pass as the remote port, so those cases
    // get as far as the local one, where a single space does not count as empty and 0 does not
    // mean automatic.
    const Case cases[] = {
        {" 80", "", "The remote port must be between 1 and 65535."},
        {"80 ", "", "The remote port must be between 1 and 65535."},
        {"65536", "", "The remote port must be between 1 and 65535."},
        {"0", "", "The remote port must be between 1 and 65535."},
        {"-1", "", "The remote port must be between 1 and 65535."},
        {"99999999999999999999", "", "The remote port must be between 1 and 65535."},
        {"+80", " ", "The local port must be between 1 and 65535, or empty for automatic."},
        {"080", "0", "The local port must be between 1 and 65535, or empty for automatic."},
        {"080", "65536", "The local port must be between 1 and 65535, or empty for automatic."},
    };
    for (const auto& c : cases) {
        form->remotePortField()->setText(QString::fromUtf8(c.remote));
        form->localPortField()->setText(QString::fromUtf8(c.local));
        // The error is read straight after the click, without a wait, so the check has to happen
        // within the click itself.
        clickStart(form);
        EXPECT_EQ(form->errorText(), QString::fromUtf8(c.error)) << c.remote << " / " << c.local;
    }
    saveInBothAppearances(form->window(), "portforward", "pod-form-error");
    // None of the refused inputs reached the centre.
    EXPECT_TRUE(session->portForwards().forwards().empty());

    // An empty remote field disables Start; '+80' and '080' both start port 80.
    form->remotePortField()->clear();
    EXPECT_FALSE(form->startButton()->isEnabled());
    // The first turn finds the form still open from the refused inputs and reuses it; the start
    // closes it, so the second turn has to open a new one.
    for (const char* accepted : {"+80", "080"}) {
        form = podButton->isFormShown() ? qobject_cast<NewPortForwardForm*>(podButton->form()) : openForm();
        ASSERT_NE(form, nullptr);
        form->remotePortField()->setText(QString::fromUtf8(accepted));
        form->localPortField()->clear();
        clickStart(form);
        ASSERT_TRUE(waitUntil([&] { return !podButton->isFormShown(); })) << accepted;
    }
    ASSERT_EQ(session->portForwards().forwards().size(), 2u);
    // Both spellings end as the same destination, port 80. The two forwards can exist side by side
    // because each has its own automatic local port.
    for (const auto& forward : session->portForwards().forwards())
        EXPECT_EQ(forward.destination, PortForwardCenter::Destination::pod("default", "web-0", 80));

    // Reopening starts afresh: the declared port again, no error.
    form = openForm();
    EXPECT_EQ(form->remotePortField()->text(), QStringLiteral("8080"));
    EXPECT_EQ(form->errorText(), QString());
}

TEST_F(PortForwardViewsTest, ABusyLocalPortIsNamed)
{
    connect();
    buildToolbar();
    boost::asio::io_context io;
    // Keeps listening until the test ends, so the port is certain to be taken when the form asks
    // for it.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto busy = QString::number(taken.local_endpoint().port());
    auto* form = openForm();
    form->localPortField()->setText(busy);
    clickStart(form);
    // The refusal comes from the attempt to listen, not from the field check, so it arrives later.
    // Start being enabled again shows that the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return form->startButton()->isEnabled() && !form->errorText().isEmpty(); }));
    EXPECT_EQ(form->errorText(), QStringLiteral("Local port %1 is already in use.").arg(busy));
    EXPECT_TRUE(podButton->isFormShown()); // the form stays open with its inputs
    EXPECT_EQ(form->localPortField()->text(), busy);
}

TEST_F(PortForwardViewsTest, ADeniedReviewDisablesTheButtonsAndNamesTheGrant)
{
    connect();
    // Grants create but not get, the grant that the message says kubectl needs and this
    // application does not.
    ResourceRule createOnly;
    createOnly.verbs = {"create"};
    createOnly.apiGroups = std::vector<std::string>{""};
    createOnly.resources = std::vector<std::string>{"pods/portforward"};
    // Covers only "default"; "team-b" is left without any rules, which is not the same as being
    // denied.
    session->access().setRulesByNamespace({{"default", {createOnly}}});
    // Built after the rules are set, so the buttons have to show the denial from the start.
    buildToolbar();
    auto* serviceButton = new NewServicePortForwardButton(session, "default", "web", {}, window.get());
    auto* otherNamespace = new NewPortForwardButton(session, "team-b", "api-0", {}, window.get());
    const QString denial = QStringLiteral(
        "Your role can't port-forward in default \u2014 Dorvane's WebSocket dial needs get on pods/portforward "
        "(kubectl's SPDY needs create; the grants differ).");
    EXPECT_FALSE(podButton->isEnabled());
    EXPECT_EQ(podButton->toolTip(), denial);
    EXPECT_FALSE(serviceButton->isEnabled());
    EXPECT_EQ(serviceButton->toolTip(), denial);
    // Not reviewed: the API server decides.
    EXPECT_TRUE(otherNamespace->isEnabled());
    EXPECT_EQ(otherNamespace->toolTip(), QStringLiteral("Forward a pod port to localhost"));
    saveInBothAppearances(window.get(), "portforward", "button-denied");

    // The same rule with only the verb exchanged, so the verb alone decides the difference.
    ResourceRule get = createOnly;
    get.verbs = {"get"};
    session->access().setRulesByNamespace({{"default", {get}}});
    // The button made under the old rules is reused and read without a wait, so it has to follow
    // the new rules at once.
    EXPECT_TRUE(podButton->isEnabled());
    EXPECT_EQ(podButton->toolTip(), QStringLiteral("Forward a pod port to localhost"));
}

TEST_F(PortForwardViewsTest, AServiceFormOffersItsTCPPorts)
{
    connect();
    buildToolbar();
    // A service with no ports to offer still opens its form, but without a picker and with Start
    // disabled.
    auto* none = new NewServicePortForwardButton(session, "default", "headless", {}, window.get());
    QTest::mouseClick(none, Qt::LeftButton);
    auto* empty = qobject_cast<NewPortForwardForm*>(none->form());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->servicePortPicker(), nullptr);
    EXPECT_FALSE(empty->startButton()->isEnabled());
    saveInBothAppearances(empty->window(), "portforward", "service-form-no-ports");
    QTest::mouseClick(empty->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(none->isFormShown());

    // Three ports, of which two are offered: the UDP one is left out, and the two that state no
    // protocol count as TCP, the Kubernetes default.
    const auto service = client::JSONValue::parse(R"({"spec":{"ports":[{"name":"dns","port":53,"protocol":"UDP"},
        {"name":"web","port":80,"targetPort":8080},{"name":"admin","port":9000,"targetPort":"admin-port"}]}})");
    auto* button =
        new NewServicePortForwardButton(session, "default", "web", ForwardablePort::servicePorts(&service), window.get());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* form = qobject_cast<NewPortForwardForm*>(button->form());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->servicePortPicker(), nullptr);
    EXPECT_EQ(form->servicePortPicker()->count(), 2);
    // Reads as service port, name and target port; the first TCP port is chosen already.
    EXPECT_EQ(form->servicePortPicker()->currentText(), QStringLiteral("80 \u00B7 web \u2192 8080"));
    saveInBothAppearances(form->window(), "portforward", "service-form");
    // Index 1 is "admin", because the positions count only the ports offered and not the UDP one
    // listed before them.
    form->servicePortPicker()->setCurrentIndex(1);
    clickStart(form);
    ASSERT_TRUE(waitUntil([&] { return !button->isFormShown(); }));
    ASSERT_EQ(session->portForwards().forwards().size(), 1u);
    // The destination holds the service's own port, 9000, with its name; the target "admin-port"
    // is not part of it.
    EXPECT_EQ(session->portForwards().forwards().front().destination,
              PortForwardCenter::Destination::service("default", "web", "admin", 9000));
}

TEST_F(PortForwardViewsTest, TheDeclaredPortsMenuFillsTheRemotePortAndReturnStartsNothing)
{
    connect();
    buildToolbar();
    auto* form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->declaredPortsButton(), nullptr);
    EXPECT_EQ(form->declaredPortsButton()->toolTip(), QStringLiteral("Ports this pod declares"));
    const auto actions = form->declaredPortsMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("8080 \u00B7 http (web)"));
    // Triggers the menu's action directly, without opening the menu; the second declared port
    // replaces the 8080 filled in at first.
    actions[1]->trigger();
    EXPECT_EQ(form->remotePortField()->text(), QStringLiteral("9090"));

    // Submitting a field is not a start.
    QTest::keyClick(form->remotePortField(), Qt::Key_Return);
    QTest::keyClick(form->localPortField(), Qt::Key_Return);
    // Nothing is expected to happen, so there is no condition to wait for; running the loop for a
    // while gives an unwanted start the time to show itself.
    pump(100);
    EXPECT_TRUE(podButton->isFormShown());
    EXPECT_TRUE(session->portForwards().forwards().empty());

    // A pod that declares nothing: no menu, an empty field and Start off until something is typed.
    auto* bare = new NewPortForwardButton(session, "default", "web-0", {}, window.get());
    QTest::mouseClick(bare, Qt::LeftButton);
    auto* plain = qobject_cast<NewPortForwardForm*>(bare->form());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->declaredPortsButton(), nullptr);
    EXPECT_EQ(plain->remotePortField()->text(), QString());
    EXPECT_FALSE(plain->startButton()->isEnabled());
    // Typed as key events, so the field's own handling of input is what enables Start.
    QTest::keyClicks(plain->remotePortField(), QStringLiteral("8080"));
    EXPECT_TRUE(plain->startButton()->isEnabled());
}
