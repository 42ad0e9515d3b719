#include "Platform/kube/ExecCredentialProvider.h"

#include "Platform/kube/ExecCredentialError.h"
#include "Platform/kube/Iso8601.h"
#include "tests/Platform/kube/RunAwaitable.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace dorvane::kube {
namespace {

using testing::runAwaitable;
namespace asio = boost::asio;

class ExecCredentialProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::filesystem::temp_directory_path() /
                    ("dorvane-exec-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "bin");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Writes an executable shell script into the test folder and names it in an exec config.
    std::filesystem::path script(const std::string& name, const std::string& body) const
    {
        const auto path = directory / "bin" / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    ExecConfig configFor(const std::filesystem::path& command) const
    {
        ExecConfig config;
        config.apiVersion = "client.authentication.k8s.io/v1";
        config.command = command.string();
        config.interactiveMode = "Never";
        return config;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(directory / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path directory;
};

// Whether the process runs: a killed one that nobody has reaped yet (the plugin's orphaned child)
// is a zombie.
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto end = text.rfind(") ");
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// Whether a process sent SIGKILL has gone within ten seconds (a signal is delivered when the
// process is next scheduled).
bool ends(pid_t pid)
{
    for (int i = 0; i < 1000 && running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !running(pid);
}

std::string tokenAnswer(const std::string& version, const std::string& token, const std::string& expiry = {})
{
    std::string status = "\"token\":\"" + token + "\"";
    if (!expiry.empty())
        status += ",\"expirationTimestamp\":\"" + expiry + "\"";
    return "cat <<'JSON'\n{\"apiVersion\":\"" + version + "\",\"kind\":\"ExecCredential\",\"status\":{" + status +
           "}}\nJSON\n";
}

TEST_F(ExecCredentialProviderTest, RunsThePluginWithItsArgumentsAndEnvironmentAndReadsTheToken)
{
    auto path = script("plugin", "printf '%s\\n' \"$@\" > \"$OUT/args\"\n"
                                 "printf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$OUT/info\"\n"
                                 "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":"
                                 "\"ExecCredential\",\"status\":{\"token\":\"tok-%s\"}}' \"$FOO\"\n");
    auto config = configFor(path);
    config.args = {"get-token", "$(touch pwned)", "a b;c"};
    config.env = {{"FOO", "bar"}, {"OUT", directory.string()}};
    ExecCredentialProvider provider(config, directory, std::nullopt);

    const auto credential = runAwaitable(provider.credential());
    EXPECT_EQ(credential->token, "tok-bar");
    EXPECT_FALSE(credential->expiration.has_value());
    // Arguments arrive as a list, never through a shell.
    EXPECT_EQ(read("args"), "get-token\n$(touch pwned)\na b;c\n");
    EXPECT_FALSE(std::filesystem::exists(directory / "bin" / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    const auto info = boost::json::parse(read("info")).as_object();
    EXPECT_EQ(info.at("apiVersion"), "client.authentication.k8s.io/v1");
    EXPECT_EQ(info.at("kind"), "ExecCredential");
    EXPECT_EQ(info.at("spec").at("interactive"), false);
    EXPECT_FALSE(info.at("spec").as_object().contains("cluster"));
}

TEST_F(ExecCredentialProviderTest, GivesTheClusterToAPluginThatAsksForIt)
{
    auto path = script("plugin", "printf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$OUT/info\"\n" +
                                     tokenAnswer("client.authentication.k8s.io/v1beta1", "t"));
    auto config = configFor(path);
    config.apiVersion = "client.authentication.k8s.io/v1beta1";
    config.provideClusterInfo = true;
    config.env = {{"OUT", directory.string()}};
    ExecClusterInfo cluster;
    cluster.server = "https://172.17.4.100:6443";
    cluster.certificateAuthorityPem = "PEM";
    cluster.config = boost::json::parse(R"({"arbitrary":"config"})");
    ExecCredentialProvider provider(config, directory, cluster);

    EXPECT_EQ(runAwaitable(provider.credential())->token, "t");
    const auto info = boost::json::parse(read("info"));
    EXPECT_EQ(info.at("apiVersion"), "client.authentication.k8s.io/v1beta1");
    EXPECT_EQ(info.at("spec").at("cluster").at("server"), "https://172.17.4.100:6443");
    EXPECT_EQ(info.at("spec").at("cluster").at("certificate-authority-data"), "UEVN");
    EXPECT_EQ(info.at("spec").at("cluster").at("config").at("arbitrary"), "config");
}

TEST_F(ExecCredentialProviderTest, KeepsTheAnswerUntilItExpires)
{
    auto path = script("plugin", "echo run >> \"$OUT/runs\"\n" +
                                     tokenAnswer("client.authentication.k8s.io/v1", "t", "2030-01-01T00:00:00Z"));
    auto config = configFor(path);
    config.env = {{"OUT", directory.string()}};
    auto now = std::make_shared<std::atomic<std::chrono::system_clock::time_point>>(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(*parseIso8601("2029-12-31T23:00:00Z")));
    ExecProviderOptions options;
    options.now = [now] { return now->load(); };
    ExecCredentialProvider provider(config, directory, std::nullopt, options);

    const auto first = runAwaitable(provider.credential());
    EXPECT_EQ(runAwaitable(provider.credential()), first);
    EXPECT_EQ(read("runs"), "run\n");
    ASSERT_TRUE(first->expiration.has_value());

    now->store(*first->expiration);
    runAwaitable(provider.credential());
    EXPECT_EQ(read("runs"), "run\nrun\n");
}

TEST_F(ExecCredentialProviderTest, AFarFutureOrZeroExpiryKeepsTheAnswer)
{
    // Year 9999 and Go's zero time once overflowed into the past, so the plugin ran on every call.
    for (const char* expiry : {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z"}) {
        std::filesystem::remove(directory / "runs");
        auto path = script("plugin", "echo run >> \"$OUT/runs\"\n" +
                                         tokenAnswer("client.authentication.k8s.io/v1", "t", expiry));
        auto config = configFor(path);
        config.env = {{"OUT", directory.string()}};
        ExecCredentialProvider provider(config, directory, std::nullopt);
        const auto first = runAwaitable(provider.credential());
        EXPECT_EQ(runAwaitable(provider.credential()), first) << expiry;
        EXPECT_EQ(read("runs"), "run\n") << expiry;
    }
}

TEST_F(ExecCredentialProviderTest, CallersThatAskAtOnceShareOneRun)
{
    // The plugin waits until three callers have asked, so that they overlap.
    auto path = script("plugin", "echo run >> \"$OUT/runs\"\n"
                                 "sleep 0.3\n" +
                                     tokenAnswer("client.authentication.k8s.io/v1", "shared"));
    auto config = configFor(path);
    config.env = {{"OUT", directory.string()}};
    ExecCredentialProvider provider(config, directory, std::nullopt);

    using namespace asio::experimental::awaitable_operators;
    auto [a, b, c] = runAwaitable([&]() -> asio::awaitable<std::tuple<std::shared_ptr<const ExecCredential>,
                                                                      std::shared_ptr<const ExecCredential>,
                                                                      std::shared_ptr<const ExecCredential>>> {
        co_return co_await (provider.credential() && provider.credential() && provider.credential());
    }());
    EXPECT_EQ(a->token, "shared");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(read("runs"), "run\n");
}

TEST_F(ExecCredentialProviderTest, AFailureNamesTheCommandItsExitCodeAndItsErrorOutput)
{
    auto path = script("failing", "echo 'token=should-not-matter' \necho 'login expired, run sso login' >&2\nexit 3\n");
    ExecCredentialProvider provider(configFor(path), directory, std::nullopt);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_EQ(error.kind(), ExecCredentialError::Kind::failed);
        EXPECT_EQ(error.description(), "The credential plugin \"" + path.string() +
                                           "\" failed with exit code 3: login expired, run sso login");
    }
}

TEST_F(ExecCredentialProviderTest, AFailureIsNotCached)
{
    auto marker = directory / "ok";
    auto path = script("flaky", "[ -f \"" + marker.string() + "\" ] || { echo not yet >&2; exit 1; }\n" +
                                    tokenAnswer("client.authentication.k8s.io/v1", "now"));
    ExecCredentialProvider provider(configFor(path), directory, std::nullopt);
    EXPECT_THROW(runAwaitable(provider.credential()), ExecCredentialError);
    std::ofstream(marker) << "";
    EXPECT_EQ(runAwaitable(provider.credential())->token, "now");
}

TEST_F(ExecCredentialProviderTest, ErrorOutputInTheMessageIsBounded)
{
    auto path = script("noisy", "head -c 200000 /dev/zero | tr '\\0' e >&2\nexit 1\n");
    ExecCredentialProvider provider(configFor(path), directory, std::nullopt);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_LT(error.description().size(), 4096u + 200u);
        EXPECT_NE(error.description().find("exit code 1: eee"), std::string::npos);
    }
}

TEST_F(ExecCredentialProviderTest, APluginThatHangsIsKilledAtTheDeadline)
{
    // A child of its own too: the deadline ends the plugin's whole process group.
    auto path = script("hanging", "echo $$ > \"$OUT/pid\"\nsleep 600 &\necho $! > \"$OUT/child\"\nwait\n");
    auto config = configFor(path);
    config.env = {{"OUT", directory.string()}};
    ExecProviderOptions options;
    options.deadline = std::chrono::seconds(1);
    ExecCredentialProvider provider(config, directory, std::nullopt, options);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_EQ(error.kind(), ExecCredentialError::Kind::timedOut);
        EXPECT_EQ(error.description(),
                  "The credential plugin \"" + path.string() + "\" did not finish within 1 seconds.");
    }
    const auto pid = std::stoi(read("pid"));
    EXPECT_NE(::kill(pid, 0), 0); // reaped: no such process any more
    EXPECT_TRUE(ends(std::stoi(read("child"))));
}

TEST_F(ExecCredentialProviderTest, APluginIsEndedWithItsGroupWhenItsCallerGivesUp)
{
    // The plugin and a child of its own, both far from the run's deadline when the caller goes.
    auto path = script("slow", "sleep 600 &\necho $! > \"$OUT/child\"\necho $$ > \"$OUT/pid\"\nwait\n");
    auto config = configFor(path);
    config.env = {{"OUT", directory.string()}};
    ExecCredentialProvider provider(config, directory, std::nullopt);

    asio::io_context io;
    asio::cancellation_signal giveUp;
    std::optional<std::exception_ptr> outcome;
    asio::co_spawn(io, provider.credential(),
                   asio::bind_cancellation_slot(giveUp.slot(), [&](std::exception_ptr e, auto) { outcome = e; }));
    while (!std::filesystem::exists(directory / "pid") && !outcome)
        io.run_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(outcome) << "the plugin ended before it was given up";
    giveUp.emit(asio::cancellation_type::terminal);
    while (!outcome && io.run_one() > 0) {
    }
    ASSERT_TRUE(outcome);
    try {
        std::rethrow_exception(*outcome);
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the caller waited for the run's own end: " << error.what();
    }
    for (const char* process : {"pid", "child"})
        EXPECT_TRUE(ends(std::stoi(read(process)))) << process << " still runs";
    // The run's own end, on its reader's thread, still hands back to this loop: it must not go first.
    io.restart();
    io.run_for(std::chrono::seconds(2));
}

TEST_F(ExecCredentialProviderTest, OutputBeyondTheBoundEndsTheRun)
{
    auto path = script("flood", "exec yes\n");
    ExecProviderOptions options;
    options.maxOutputBytes = 64 * 1024;
    ExecCredentialProvider provider(configFor(path), directory, std::nullopt, options);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_EQ(error.kind(), ExecCredentialError::Kind::outputTooLarge);
    }
}

TEST_F(ExecCredentialProviderTest, AnswersThatCannotBeUsedAreRefusedWithTheReason)
{
    const std::pair<std::string, std::string> cases[] = {
        {"echo not json", "its output is not a JSON object"},
        {tokenAnswer("client.authentication.k8s.io/v1beta1", "t"),
         "its apiVersion is client.authentication.k8s.io/v1beta1, expected client.authentication.k8s.io/v1"},
        {"echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"Pod\",\"status\":{}}'",
         "its kind is not ExecCredential"},
        {"echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\"}'",
         "it has no status"},
        {"echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\",\"status\":{}}'",
         "it gives neither a token nor a client certificate"},
        {tokenAnswer("client.authentication.k8s.io/v1", "t", "tomorrow"),
         "its expirationTimestamp is not an ISO 8601 time: tomorrow"},
        {"echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\",\"status\":"
         "{\"clientCertificateData\":\"x\"}}'",
         "it gives clientCertificateData and clientKeyData only together"},
        {"echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\",\"status\":"
         "{\"clientCertificateData\":\"x\",\"clientKeyData\":\"y\"}}'",
         "the client certificate is not a PEM certificate"},
    };
    int n = 0;
    for (const auto& [body, reason] : cases) {
        auto path = script("answer" + std::to_string(n++), body + "\n");
        ExecCredentialProvider provider(configFor(path), directory, std::nullopt);
        try {
            runAwaitable(provider.credential());
            ADD_FAILURE() << "accepted: " << body;
        } catch (const ExecCredentialError& error) {
            EXPECT_EQ(error.description(),
                      "The credential plugin \"" + path.string() + "\" gave an unusable answer: " + reason);
        }
    }
}

TEST_F(ExecCredentialProviderTest, FindsABareNameOnThePathAndARelativePathInTheKubeconfigFolder)
{
    script("kube-login", tokenAnswer("client.authentication.k8s.io/v1", "t"));
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + (directory / "bin").string() + ":" + oldPath).c_str(), 1);
    ExecCredentialProvider bare(configFor("kube-login"), "/elsewhere", std::nullopt);
    EXPECT_EQ(bare.resolveCommand(), directory / "bin" / "kube-login");
    EXPECT_EQ(runAwaitable(bare.credential())->token, "t");
    ::setenv("PATH", oldPath.c_str(), 1);

    ExecCredentialProvider relative(configFor("./bin/kube-login"), directory, std::nullopt);
    EXPECT_EQ(relative.resolveCommand(), directory / "./bin/kube-login");
    EXPECT_EQ(runAwaitable(relative.credential())->token, "t");
}

TEST_F(ExecCredentialProviderTest, AMissingPluginIsReportedWithItsInstallHint)
{
    auto config = configFor("dorvane-no-such-plugin");
    config.installHint = "Install it with: apt-get install dorvane-no-such-plugin\n";
    ExecCredentialProvider provider(config, directory, std::nullopt);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_EQ(error.kind(), ExecCredentialError::Kind::notFound);
        EXPECT_EQ(error.description(), "The credential plugin \"dorvane-no-such-plugin\" was not found. Install it "
                                       "with: apt-get install dorvane-no-such-plugin");
    }
}

TEST_F(ExecCredentialProviderTest, APluginThatNeedsATerminalIsNotRun)
{
    auto path = script("interactive", "touch \"$0.ran\"\n" + tokenAnswer("client.authentication.k8s.io/v1", "t"));
    auto config = configFor(path);
    config.interactiveMode = "Always";
    ExecCredentialProvider provider(config, directory, std::nullopt);
    try {
        runAwaitable(provider.credential());
        FAIL() << "expected a failure";
    } catch (const ExecCredentialError& error) {
        EXPECT_EQ(error.kind(), ExecCredentialError::Kind::interactiveRequired);
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".ran"));
}

} // namespace
} // namespace dorvane::kube
