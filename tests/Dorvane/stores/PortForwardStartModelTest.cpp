/*
 * Checks the logic behind a port-forward form: turning typed port text into numbers, wording the
 * button's help, reading the permission, and running a start to its end. The first three are
 * called as static functions without a session. The rest share a fixture that builds the model
 * from a cluster session's forwards, client config and dynamic client. A start reports through
 * starting(), startError() and the changed and started signals, while the forward itself lands in
 * the session's list, so several tests look there as well as at the model.
 */
#include "Dorvane/stores/PortForwardStartModel.h"

#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::PortForwardStartModel;
using Destination = dorvane::PortForwardCenter::Destination;

TEST(PortForwardStartModel, PortTextsParseStrictly)
{
    // An empty port means the text must be refused. A plus sign and leading zeros are accepted, so
    // "080" is decimal 80, but spaces, hex and full-width digits are not. Both ends of the range
    // are pinned: 1 and 65535 pass, 0 and 65536 fail.
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"80", 80},       {"+80", 80},     {"080", 80},   {"65535", 65535}, {"1", 1},
        {" 80", {}},      {"80 ", {}},     {"0", {}},     {"-1", {}},       {"65536", {}},
        {"99999999999999999999", {}},      {"", {}},      {"+", {}},        {"-", {}},
        {"8o", {}},       {"++80", {}},    {"0x50", {}},  {"８０", {}},     {"-0", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortForwardStartModel::portInRange(c.text), c.port) << '"' << c.text << '"';
    // parsePortNumber applies no port range and covers the whole signed 64-bit span. The lowest
    // value is a case of its own because its digits without the sign do not fit in the type; given
    // unsigned, those same digits must yield nullopt, not wrap.
    EXPECT_EQ(PortForwardStartModel::parsePortNumber("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(PortForwardStartModel::parsePortNumber("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(PortForwardStartModel::parsePortNumber("9223372036854775808"), std::nullopt);
}

TEST(PortForwardStartModel, ButtonHelpNamesTheMissingGrantOnlyOnADenial)
{
    const std::string denial = "Your role can't port-forward in team-a \u2014 Dorvane's WebSocket dial needs get on "
                               "pods/portforward (kubectl's SPDY needs create; the grants differ).";
    EXPECT_EQ(PortForwardStartModel::buttonHelpText(false, "team-a", false), denial);
    EXPECT_EQ(PortForwardStartModel::buttonHelpText(false, "team-a", true), denial);
    EXPECT_EQ(PortForwardStartModel::buttonHelpText(true, "team-a", false), "Forward a pod port to localhost");
    // An unknown permission (nullopt) is worded like a granted one; a definite false brings the
    // denial text, which is the same for pods and services.
    EXPECT_EQ(PortForwardStartModel::buttonHelpText(std::nullopt, "team-a", true),
              "Forward a service port to localhost");
}

TEST(PortForwardStartModel, PermissionAsksForGetOnThePortForwardSubresource)
{
    dorvane::AccessReviewCache access;
    EXPECT_EQ(PortForwardStartModel::permission(access, "team-a"), std::nullopt); // not reviewed yet
    dorvane::ResourceRule createOnly;
    createOnly.verbs = {"create"};
    createOnly.apiGroups = std::vector<std::string>{""};
    createOnly.resources = std::vector<std::string>{"pods/portforward"};
    // Copied from createOnly so that the verb is the sole difference, and the two namespaces can
    // differ in their answer just because of get versus create.
    dorvane::ResourceRule get = createOnly;
    get.verbs = {"get"};
    access.setRulesByNamespace({{"team-a", {createOnly}}, {"team-b", {get}}});
    EXPECT_EQ(PortForwardStartModel::permission(access, "team-a"), false);
    EXPECT_EQ(PortForwardStartModel::permission(access, "team-b"), true);
}

// Keeps connect() apart from setup because one test needs a session that was never connected.
class PortForwardStartModelSession : public dorvane::testing::SessionBench {
protected:
    void connect(const char* context = "token")
    {
        server.writeKubeconfig(kubeconfig);
        session = newSession();
        load(*session, std::string(context));
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    }

    // Runs a start and waits until it has ended one way or the other.
    void startPod(PortForwardStartModel& model, const char* remote, const char* local)
    {
        onMain([&] { model.startPod("default", "web-0", remote, local); });
        runUntil([&] { return !model.starting(); });
    }

    std::shared_ptr<dorvane::ClusterSession> session;
};

TEST_F(PortForwardStartModelSession, ChecksTheRemotePortThenTheLocalPortThenTheConnection)
{
    session = newSession(); // never connected
    PortForwardStartModel model(session->sharedPortForwards(), session->clientConfig(), session->dynamicClient());
    int changes = 0;
    model.changed.connect([&] { ++changes; });
    struct Case {
        const char* remote;
        const char* local;
        std::string_view error;
    };
    // Rows with two bad ports show the order: "65536" with "x" reports the remote port. An empty
    // local text is valid and asks for an automatic port, so "80" with "" passes both port checks
    // and stops at the missing connection, whereas a single space is refused.
    const Case cases[] = {
        {"", "", PortForwardStartModel::remotePortMessage},
        {"65536", "x", PortForwardStartModel::remotePortMessage},
        {"80", " ", PortForwardStartModel::localPortMessage},
        {"80", "0", PortForwardStartModel::localPortMessage},
        {"80", "70000", PortForwardStartModel::localPortMessage},
        {"80", "", PortForwardStartModel::notConnectedMessage},
        {"+80", "8080", PortForwardStartModel::notConnectedMessage},
    };
    // No waiting is needed here: a refusal is settled before startPod returns, so starting() is
    // already false and the error can be read at once.
    for (const auto& c : cases) {
        model.startPod("default", "web-0", c.remote, c.local);
        EXPECT_EQ(model.startError(), std::string(c.error)) << c.remote << " / " << c.local;
        EXPECT_FALSE(model.starting());
    }
    // One changed signal per refused start, seven in all, even where a row repeats the previous
    // message.
    EXPECT_EQ(changes, int(std::size(cases)));
    EXPECT_TRUE(session->portForwards().forwards().empty());
}

TEST_F(PortForwardStartModelSession, AStartRegistersTheForwardOnTheBoundPortAndReportsSuccess)
{
    connect();
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
        "spec":{"containers":[{"name":"web","image":"web:1"}]},"status":{"phase":"Running"}})").as_object());
    auto model = std::make_unique<PortForwardStartModel>(session->sharedPortForwards(), session->clientConfig(),
                                                         session->dynamicClient());
    bool started = false;
    model->started.connect([&] { started = true; });
    model->startPod("default", "web-0", "080", "");
    // Read before the test waits for anything: the model counts as starting as soon as startPod
    // returns, with no error yet.
    EXPECT_TRUE(model->starting());
    EXPECT_EQ(model->startError(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !model->starting(); }));
    EXPECT_TRUE(started);
    EXPECT_EQ(model->startError(), std::nullopt);
    model.reset(); // the form goes; the forward stays
    ASSERT_EQ(session->portForwards().forwards().size(), 1u);
    const auto& forward = session->portForwards().forwards().front();
    EXPECT_EQ(forward.destination, Destination::pod("default", "web-0", 80));
    EXPECT_NE(forward.localPort, 0); // automatic: the port really bound
    finish(session);
}

TEST_F(PortForwardStartModelSession, ABusyLocalPortIsNamedByItsNumber)
{
    connect();
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, and constructing the acceptor binds and listens on
    // it at once. It stays in scope for the whole test, so the number remains occupied while the
    // start tries it.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto busy = taken.local_endpoint().port();
    {
        // Scoped so that the model is gone before finish(session), as in the other connected
        // tests.
        PortForwardStartModel model(session->sharedPortForwards(), session->clientConfig(), session->dynamicClient());
        startPod(model, "80", std::to_string(busy).c_str());
        EXPECT_EQ(model.startError(), "Local port " + std::to_string(busy) + " is already in use.");
    }
    EXPECT_TRUE(session->portForwards().forwards().empty());
    finish(session);
}

TEST_F(PortForwardStartModelSession, AStartOutlivesTheFormThatAskedForIt)
{
    connect();
    auto model = std::make_unique<PortForwardStartModel>(session->sharedPortForwards(), session->clientConfig(),
                                                         session->dynamicClient());
    model->startService("default", "web", dorvane::ForwardablePort{"http", 80, "80 \u00B7 http"}, "");
    model.reset(); // the popover closed while the listener was binding
    // With the model destroyed there is no starting() left to poll, so the wait watches the
    // session's own list.
    ASSERT_TRUE(runUntil([&] { return session->portForwards().forwards().size() == 1; }));
    EXPECT_EQ(session->portForwards().forwards().front().destination,
              Destination::service("default", "web", "http", 80));
    finish(session);
}
