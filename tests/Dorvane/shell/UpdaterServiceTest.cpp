/*
 * Runs real update checks against a TLS test server and compares the outcome, the message and the
 * release they report. A test publishes content on the server, builds a service from a version, a
 * feed address and a trusted authority, and then waits for the finished signal. The main executor
 * and the waiting loop share one io_context, so work posted to it proceeds only while a test runs
 * that loop.
 */
#include "Dorvane/shell/UpdaterService.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/support/TlsFeedServer.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;
using Outcome = UpdateCheckResult::Outcome;

// Only the 0.2.0 item carries a link, so finding that link in a result shows which of the two
// items was picked.
const std::string feed = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><title>0.2.0</title><sparkle:version>0.2.0</sparkle:version><link>https://example.test/r/0.2.0</link></item>
<item><title>0.1.5</title><sparkle:version>0.1.5</sparkle:version></item>
</channel></rss>)";

class UpdaterServiceTest : public ::testing::Test {
protected:
    // Without an address the environment settings keep their default, and without a trust value
    // the service gets no authority for the server's certificate. The second case is how a test
    // provokes a TLS failure.
    std::shared_ptr<UpdaterService> service(std::string version, std::optional<std::string> address,
                                            std::optional<std::string> trust)
    {
        UpdaterService::Settings settings;
        settings.releaseVersion = std::move(version);
        if (address)
            settings.environment = dorvane::EnvironmentVariables({{"DORVANE_APPCAST_URL", *address}});
        settings.trustedAuthorities = std::move(trust);
        settings.timeout = std::chrono::seconds(10);
        return UpdaterService::create(settings);
    }

    std::optional<UpdateCheckResult> check(UpdaterService& updater)
    {
        std::optional<UpdateCheckResult> result;
        // Connected before the check starts, so that a result delivered during checkForUpdates()
        // itself is not missed. If the loop gives up first, the optional stays empty, which is why
        // callers assert it before reading.
        auto connection = updater.finished.connect([&](const UpdateCheckResult& r) { result = r; });
        updater.checkForUpdates();
        dorvane::testing::runUntil(io, [&] { return result.has_value(); });
        return result;
    }

    // Declared first because the executor and the settling helper are built from it; members are
    // destroyed in reverse order, so both are gone before the context is.
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor mainExecutor{io.get_executor()};
    dorvane::testing::SettleOnExit settled{io};
    kubetest::TlsFeedServer server;
};

TEST_F(UpdaterServiceTest, ComparesTheNewestReleaseOfAnHttpsFeed)
{
    server.serve("/appcast.xml", feed);
    struct Case {
        const char* running;
        Outcome outcome;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"0.1.0", Outcome::updateAvailable, "Dorvane 0.2.0 is available (you have 0.1.0)."},
             {"0.2.0", Outcome::upToDate, "Dorvane 0.2.0 is the newest version."},
             {"0.3.0", Outcome::upToDate, "Dorvane 0.3.0 is the newest version."}}) {
        auto updater = service(c.running, server.url("/appcast.xml"), server.caPem());
        const auto result = check(*updater);
        ASSERT_TRUE(result) << c.running;
        EXPECT_EQ(result->outcome, c.outcome) << c.running;
        EXPECT_EQ(result->message, c.message) << result->message;
        // The release is filled in for the up-to-date cases too, not just when there is something
        // to install.
        ASSERT_TRUE(result->release);
        EXPECT_EQ(result->release->link, "https://example.test/r/0.2.0");
        EXPECT_TRUE(updater->canCheckForUpdates());
    }
}

TEST_F(UpdaterServiceTest, AnHttpOverrideIsRefusedBeforeAnythingIsContacted)
{
    server.serve("/appcast.xml", feed);
    std::string plain = server.url("/appcast.xml");
    // Swaps the five characters of "https" for "http" and keeps the host, port and path, so the
    // scheme is the sole difference from an address that works.
    plain.replace(0, 5, "http");
    auto updater = service("0.1.0", plain, server.caPem());
    EXPECT_EQ(updater->feedAddress(), plain) << "the override is taken as it is written";
    const auto result = check(*updater);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::failed);
    // Plain HTTP sent to a TLS port would fail as well, so the wording is what tells a refusal
    // from a broken exchange.
    EXPECT_NE(result->message.find("only read over https"), std::string::npos) << result->message;
    EXPECT_EQ(server.requests(), 0u);
}

TEST_F(UpdaterServiceTest, FailuresBecomeMessagesAndTheCheckCanRunAgain)
{
    struct Case {
        const char* name;
        std::string path;
        unsigned status;
        std::string body;
        bool trusted;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {"untrusted certificate", "/appcast.xml", 200, feed, false, "Could not check for updates: "},
             {"server error", "/appcast.xml", 503, "busy", true, "the feed answered HTTP 503."},
             {"not a feed", "/appcast.xml", 200, "<html></html>", true, "not an RSS feed"},
             {"missing", "/elsewhere.xml", 200, feed, true, "HTTP 404"}}) {
        server.serve(c.path, c.body, c.status);
        // Each case gets its own service, so canCheckForUpdates() below speaks for the very
        // service that has just failed.
        auto updater = service("0.1.0", server.url("/appcast.xml"),
                               c.trusted ? std::optional<std::string>(server.caPem()) : std::nullopt);
        const auto result = check(*updater);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->outcome, Outcome::failed) << c.name;
        EXPECT_NE(result->message.find(c.expected), std::string::npos) << c.name << ": " << result->message;
        EXPECT_TRUE(updater->canCheckForUpdates()) << c.name;
    }
}

TEST_F(UpdaterServiceTest, CanCheckIsDeliveredAtOnceAndFollowsARunningCheck)
{
    server.serve("/appcast.xml", feed);
    auto updater = service("0.1.0", server.url("/appcast.xml"), server.caPem());
    std::vector<bool> seen;
    auto connection = updater->observeCanCheck([&](bool value) { seen.push_back(value); });
    EXPECT_EQ(seen, std::vector<bool>{true}) << "the current value comes at once";
    EXPECT_EQ(server.requests(), 0u) << "nothing is contacted before the user asks";
    check(*updater);
    // The first true came on subscribing; the check adds false when it starts and true when it
    // ends. The last value must be in by the time check() stops on the result.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

} // namespace
