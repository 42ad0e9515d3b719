// End to end: kubeconfig contexts of the test API server, loaded by the kubeconfig loader, turned into
// TLS contexts and Authorization headers that the server accepts (or refuses) for the right reasons.
#include "Dorvane/client/Credentials.h"

#include "Dorvane/client/CredentialHeaderError.h"
#include "Dorvane/client/DynamicClient.h"
#include "Platform/kube/ClientConfigurationBuilder.h"
#include "Platform/kube/ExecCredentialError.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "tests/Platform/kube/RunAwaitable.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace dorvane::client {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using kube::testing::runAwaitable;

struct Answer {
    unsigned status = 0;
    std::string body;
};

// One HTTPS GET the way the client connects: the context's TLS setup, SNI and name check, the
// Authorization header and the impersonation headers.
asio::awaitable<Answer> get(const kube::ClientConfiguration& config, std::shared_ptr<asio::ssl::context> tls,
                            const std::string& target)
{
    // The parsed URL only refers to the characters of config.server, and config itself is a
    // reference, so the caller's configuration must outlive this coroutine.
    const auto url = boost::urls::parse_uri(config.server).value();
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    // The server URL has to state its port: port() is empty otherwise, and no default such as 443
    // is filled in here.
    const auto endpoints = co_await resolver.async_resolve(std::string(url.host()), std::string(url.port()),
                                                           asio::use_awaitable);
    asio::ssl::stream<asio::ip::tcp::socket> stream(executor, *tls);
    co_await asio::async_connect(stream.next_layer(), endpoints, asio::use_awaitable);
    // This has to come before the handshake, since SNI travels in the client's first message and
    // the name check must be in place when the certificate arrives.
    prepareTLSConnection(stream.native_handle(), config, std::string(url.host()));
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);

    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, url.host());
    request.set(http::field::accept, "application/json");
    // No value means that no Authorization header is sent at all, which is the normal case for a
    // user known by its client certificate.
    if (auto authorization = co_await makeAuthorizationHeader(config))
        request.set(http::field::authorization, *authorization);
    applyImpersonationHeaders(request, config);
    co_await http::async_write(stream, request, asio::use_awaitable);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    co_return Answer{response.result_int(), response.body()};
}

// Builds a new TLS context for each call, so a test can change its configuration between two calls
// and the second one sees the change. It blocks until the answer is there, and a failed handshake
// reaches the caller as an exception.
Answer getOnce(const kube::ClientConfiguration& config, const std::string& target = "/api/v1/namespaces")
{
    return runAwaitable(get(config, makeTLSConfiguration(config), target));
}

// Gives each test its own API server and a scratch directory that holds the server's kubeconfig.
// Tests take a named context from it, swap in the credential they are about, send a request and
// then ask the server which user it saw.
class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run side by side out of each
        // other's files. A directory left over from an earlier process with the same id is cleared
        // before use.
        directory = std::filesystem::temp_directory_path() /
                    ("dorvane-credentials-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        server.writeKubeconfig(directory / "config");
        kubeconfig = kube::loadKubeConfig(directory / "config");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Returns a configuration by value, so a test can alter its own copy and still get an
    // unchanged one from the next call.
    kube::ClientConfiguration context(const std::string& name) const
    {
        kube::ClientConfigurationOptions options;
        options.tokenFileCacheDuration = std::chrono::steady_clock::duration::zero();
        return kube::makeClientConfiguration(kubeconfig, name, options);
    }

    // Call this only after a request has reached the server, because back() needs a list that is
    // not empty.
    std::string lastUser() const { return server.requests().back().user; }

    // Replaces the whole file. The temporary stream is destroyed at the end of the statement, so
    // the text is flushed and the file closed before the next line can read it or run it as a
    // script.
    void writeFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(directory / name, std::ios::trunc) << text;
    }

    kubetest::TestApiServer server;
    std::filesystem::path directory;
    kube::KubeConfig kubeconfig;
};

// The status alone would not show which identity the server recognised, so each context is also
// checked against the user name that the server recorded for the request.
TEST_F(CredentialsTest, EveryKindOfCredentialInTheServersKubeconfigIsAccepted)
{
    const auto& credentials = server.credentials();
    const std::pair<const char*, std::string> cases[] = {
        {"admin", credentials.adminUser},
        {"token", credentials.tokenUser},
        {"restricted", credentials.restrictedUser},
        {"basic", credentials.basicUser},
    };
    for (const auto& [name, user] : cases) {
        EXPECT_EQ(getOnce(context(name)).status, 200u) << name;
        EXPECT_EQ(lastUser(), user) << name;
    }
}

TEST_F(CredentialsTest, HeadersCarryTheCredentialOfTheChoice)
{
    auto config = context("basic");
    // An empty password still keeps the colon: "admin:" is six bytes, which Base64 turns into the
    // eight characters YWRtaW46 without padding.
    config.authentication = kube::auth::Basic{"admin", ""};
    EXPECT_EQ(runAwaitable(makeAuthorizationHeader(config)), "Basic YWRtaW46");
    // A token given directly is sent as it stands, so its leading space follows the one after
    // "Bearer" and two spaces are expected. Only the text of a token file is trimmed.
    config.authentication = kube::auth::Bearer{" tok "};
    EXPECT_EQ(runAwaitable(makeAuthorizationHeader(config)), "Bearer  tok ");
    // The admin context is accepted by the server in the test above, yet yields no header: its
    // identity comes from the TLS handshake.
    config.authentication = context("admin").authentication;
    EXPECT_EQ(runAwaitable(makeAuthorizationHeader(config)), std::nullopt);
    config.authentication = kube::auth::None{};
    EXPECT_EQ(runAwaitable(makeAuthorizationHeader(config)), std::nullopt);
}

// The same configuration, and with it the same TokenFileSource, serves all four requests. With a
// cache time of zero seconds each rewrite of the file has to show in the very next request.
TEST_F(CredentialsTest, ATokenFileThatChangesIsSentAsItIsNow)
{
    const auto& credentials = server.credentials();
    // The line feed at the end must not reach the header; it is trimmed when the file is read.
    writeFile("token", credentials.token + "\n");
    auto config = context("token");
    config.authentication =
        kube::auth::TokenFile{std::make_shared<kube::TokenFileSource>(directory / "token", std::chrono::seconds(0))};
    EXPECT_EQ(getOnce(config).status, 200u);
    EXPECT_EQ(lastUser(), credentials.tokenUser);

    writeFile("token", credentials.restrictedToken);
    EXPECT_EQ(getOnce(config).status, 200u);
    EXPECT_EQ(lastUser(), credentials.restrictedUser);

    // With the file gone the request still goes out, but without an Authorization header, and the
    // server answers 401. The token read earlier must not be used again, and once the file is back
    // the same source has to recover.
    std::filesystem::remove(directory / "token");
    EXPECT_EQ(getOnce(config).status, 401u);
    EXPECT_EQ(server.requests().back().headers.count("authorization"), 0u);

    writeFile("token", credentials.token);
    EXPECT_EQ(getOnce(config).status, 200u);
    EXPECT_EQ(lastUser(), credentials.tokenUser);
}

TEST_F(CredentialsTest, AnExecPluginTokenAuthenticates)
{
    const auto plugin = directory / "login.sh";
    writeFile("login.sh", "#!/bin/sh\nprintf '{\"apiVersion\":\"client.authentication.k8s.io/v1beta1\","
                          "\"kind\":\"ExecCredential\",\"status\":{\"token\":\"%s\"}}' \"$TOKEN\"\n");
    // The plugin is started as a program through its #! line, so the file needs the execute
    // permission, which a newly written file does not have.
    std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
    // These lines join whichever list ends the file, so this relies on the server writing
    // "contexts" as the last section of its kubeconfig.
    std::ofstream(directory / "config", std::ios::app)
        << "- name: exec\n  context: {cluster: kubetest, user: exec}\n";
    auto text = [&] {
        std::ifstream in(directory / "config");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The user entry goes in just before "contexts:", at the end of the users list. The 10 is the
    // length of "contexts:" plus its line feed, which the new text puts back. If the heading were
    // not found, replace() would throw std::out_of_range.
    text.replace(text.find("contexts:\n"), 10,
                 "- name: exec\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1beta1\n"
                 "      command: ./login.sh\n      env:\n      - {name: TOKEN, value: " +
                     server.credentials().token + "}\ncontexts:\n");
    // The edited text exists only in memory. The path is passed along so that the relative command
    // ./login.sh is looked up beside the kubeconfig and not in the working directory of the test.
    const auto config = kube::makeClientConfiguration(kube::parseKubeConfig(text, directory / "config"), "exec");
    EXPECT_EQ(getOnce(config).status, 200u);
    EXPECT_EQ(lastUser(), server.credentials().tokenUser);
}

TEST_F(CredentialsTest, AnExecPluginClientCertificateIsPresentedInTheHandshake)
{
    const auto& credentials = server.credentials();
    writeFile("cert.pem", credentials.adminCertPem);
    writeFile("key.pem", credentials.adminKeyPem);
    // A JSON string cannot hold raw line breaks, so sed gathers the whole PEM file and turns each
    // break into a backslash and an "n". The values are passed to printf as %s arguments, which
    // leaves those escapes untouched for the JSON parser to decode.
    writeFile("login.sh", "#!/bin/sh\n"
                          "cert=$(sed ':a;N;$!ba;s/\\n/\\\\n/g' \"$DIR/cert.pem\")\n"
                          "key=$(sed ':a;N;$!ba;s/\\n/\\\\n/g' \"$DIR/key.pem\")\n"
                          "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
                          "\"status\":{\"clientCertificateData\":\"%s\",\"clientKeyData\":\"%s\"}}' \"$cert\" \"$key\"\n");
    std::filesystem::permissions(directory / "login.sh", std::filesystem::perms::owner_all);
    kube::ExecConfig exec;
    exec.apiVersion = "client.authentication.k8s.io/v1";
    exec.command = (directory / "login.sh").string();
    // Version v1 of the exec credential API requires this field. The v1beta1 user in the test
    // above can leave it out.
    exec.interactiveMode = "Never";
    exec.env = {{"DIR", directory.string()}};
    auto config = context("token");
    config.authentication = kube::auth::Exec{std::make_shared<kube::ExecCredentialProvider>(exec, directory, std::nullopt)};

    // The certificate is known only after the plugin has run, so the context comes from the
    // awaited provider and not from getOnce().
    TLSContextProvider provider(config);
    const auto tls = runAwaitable(provider.current());
    // The plugin returned a certificate but no token, so there is no header, and the admin user
    // seen by the server can only come from the handshake.
    EXPECT_EQ(runAwaitable(makeAuthorizationHeader(config)), std::nullopt);
    EXPECT_EQ(runAwaitable(get(config, tls, "/api/v1/namespaces")).status, 200u);
    EXPECT_EQ(lastUser(), credentials.adminUser);
    // The same certificate again: the same context.
    EXPECT_EQ(runAwaitable(provider.current()), tls);
}

TEST_F(CredentialsTest, AFailingExecPluginFailsTheRequestWithItsMessage)
{
    writeFile("login.sh", "#!/bin/sh\necho 'session expired' >&2\nexit 2\n");
    std::filesystem::permissions(directory / "login.sh", std::filesystem::perms::owner_all);
    kube::ExecConfig exec;
    exec.apiVersion = "client.authentication.k8s.io/v1";
    exec.command = "./login.sh";
    exec.interactiveMode = "Never";
    auto config = context("token");
    config.authentication = kube::auth::Exec{std::make_shared<kube::ExecCredentialProvider>(exec, directory, std::nullopt)};
    // Reaching FAIL() means that nothing was thrown. An exception of another type is not caught
    // here and fails the test as well.
    try {
        runAwaitable(makeAuthorizationHeader(config));
        FAIL();
    } catch (const kube::ExecCredentialError& error) {
        // The message is put together from the command as configured, the exit code and what the
        // script wrote to standard error, without the line feed that echo adds.
        EXPECT_EQ(error.description(), "The credential plugin \"./login.sh\" failed with exit code 2: session expired");
    }
}

TEST_F(CredentialsTest, TheServerIsVerifiedByNameOrAddress)
{
    auto config = context("token");
    // The URL names 127.0.0.1: checked as an IP address of the certificate.
    EXPECT_EQ(getOnce(config).status, 200u);
    // This name replaces the URL's host in the certificate check only; the connection still goes
    // to the address in the URL.
    config.tlsServerName = "kubernetes.default";
    EXPECT_EQ(getOnce(config).status, 200u);
    // The certificate does not carry this name, so the handshake fails and use_awaitable throws
    // the error before a request is written.
    config.tlsServerName = "other.example.com";
    EXPECT_THROW(getOnce(config), boost::system::system_error);
}

TEST_F(CredentialsTest, AnUntrustedServerFailsTheHandshakeUnlessVerificationIsSkipped)
{
    auto config = context("token");
    config.certificateAuthorityPem.reset(); // the system's roots do not know the test CA
    EXPECT_THROW(getOnce(config), boost::system::system_error);
    // The CA is still missing and the name below is wrong too, so the 200 shows that one switch
    // turns off both the chain check and the name check.
    config.insecureSkipTlsVerify = true;
    config.tlsServerName = "other.example.com"; // no name check either
    EXPECT_EQ(getOnce(config).status, 200u);
}

TEST_F(CredentialsTest, ImpersonationIsSentAsHeaders)
{
    auto config = context("token");
    config.impersonation.user = "jane";
    config.impersonation.groups = {"developers", "ops"};
    // The key becomes part of a header name, where a slash is not allowed and letter case is lost.
    // So "/" is sent as %2F and the capital "R" as %52, which lets the receiver restore "Reach"
    // exactly. Each value gets a header of its own.
    config.impersonation.extra = {{"scopes.example.com/Reach", {"view", "edit"}}};
    EXPECT_EQ(impersonationHeaders(config),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Impersonate-User", "jane"},
                  {"Impersonate-Group", "developers"},
                  {"Impersonate-Group", "ops"},
                  {"Impersonate-Extra-scopes.example.com%2F%52each", "view"},
                  {"Impersonate-Extra-scopes.example.com%2F%52each", "edit"}}));
    // The answer is ignored: what counts is what the server received, whether or not the token's
    // user may impersonate others.
    getOnce(config);
    const auto headers = server.requests().back().headers;
    EXPECT_EQ(headers.at("impersonate-user"), "jane");
    // The two group headers show up as one entry here because the test server joins repeated
    // headers with a comma.
    EXPECT_EQ(headers.at("impersonate-group"), "developers, ops");
    EXPECT_TRUE(impersonationHeaders(context("token")).empty());
}

TEST_F(CredentialsTest, AValueThatWouldSplitTheRequestIsRefusedWithoutShowingIt)
{
    // Each value smuggles a second header (or request) in; the message names the source and the
    // header, never the value, which is usually a secret.
    const std::string secret = "s3cr3t";
    // Trimming removes the two leading spaces and the last line feed, but the break in the middle
    // stays, so this value must be refused and not cut short.
    writeFile("token", "  " + secret + "\r\nImpersonate-User: system:admin\n");
    // The escapes pass through three readers: the script holds two backslashes and an "n", printf
    // prints one backslash and the "n", and the JSON parser turns that into a real line feed
    // inside the token.
    writeFile("login.sh", "#!/bin/sh\nprintf '{\"apiVersion\":\"client.authentication.k8s.io/v1\","
                          "\"kind\":\"ExecCredential\",\"status\":{\"token\":\"" +
                              secret + "\\\\nX: y\"}}'\n");
    std::filesystem::permissions(directory / "login.sh", std::filesystem::perms::owner_all);
    kube::ExecConfig exec;
    exec.apiVersion = "client.authentication.k8s.io/v1";
    exec.command = "./login.sh";
    exec.interactiveMode = "Never";

    struct Case {
        std::function<void(kube::ClientConfiguration&)> change;
        std::string message;
    };
    const std::string ending = " header: it holds a line break or another control character.";
    // Together the cases cover CR LF, a lone line feed, a NUL byte and DEL (0x7F). The NUL is
    // built with std::string(1, '\0') because appending the literal "\0" would add nothing.
    const std::vector<Case> cases{
        {[&](auto& c) { c.authentication = kube::auth::Bearer{secret + "\r\nX-Injected: 1"}; },
         "The token of the kubeconfig user cannot be sent in the Authorization" + ending},
        {[&](auto& c) {
             c.authentication = kube::auth::TokenFile{
                 std::make_shared<kube::TokenFileSource>(directory / "token", std::chrono::seconds(0))};
         },
         "The token in " + (directory / "token").string() + " cannot be sent in the Authorization" + ending},
        {[&](auto& c) {
             c.authentication =
                 kube::auth::Exec{std::make_shared<kube::ExecCredentialProvider>(exec, directory, std::nullopt)};
         },
         "The token from the credential plugin ./login.sh cannot be sent in the Authorization" + ending},
        {[&](auto& c) { c.impersonation.user = secret + "\nImpersonate-Group: system:masters"; },
         "The impersonated user cannot be sent in the Impersonate-User" + ending},
        {[&](auto& c) { c.impersonation.groups = {"ops", secret + std::string(1, '\0')}; },
         "The impersonated group cannot be sent in the Impersonate-Group" + ending},
        {[&](auto& c) { c.impersonation.extra = {{"reach", {"view", secret + "\x7F"}}}; },
         "The impersonated user's extra value cannot be sent in the Impersonate-Extra-reach" + ending},
    };
    for (const auto& [change, message] : cases) {
        auto config = context("token");
        change(config);
        // The count is compared again after the attempt, which shows that the value was refused
        // before a request left and not by the server.
        const std::size_t before = server.requests().size();
        try {
            // This goes through DynamicClient, not the get() helper above, so the refusal is
            // tested on the real request path. The temporary client lives until runAwaitable()
            // returns.
            runAwaitable(DynamicClient(config).get("/api/v1/namespaces"));
            // ADD_FAILURE() records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "sent: " << message;
        } catch (const CredentialHeaderError& error) {
            EXPECT_EQ(error.description(), message);
            EXPECT_EQ(error.description().find(secret), std::string::npos);
        }
        EXPECT_EQ(server.requests().size(), before) << message;
    }

    // Tabs are allowed inside a field value, and white space around a token file's text is trimmed.
    auto config = context("token");
    // No user is impersonated here, so the group's header is the first in the list.
    config.impersonation.groups = {"a\tb"};
    EXPECT_EQ(impersonationHeaders(config).front().second, "a\tb");
    writeFile("token", "\n " + server.credentials().token + " \r\n");
    config = context("token");
    config.authentication =
        kube::auth::TokenFile{std::make_shared<kube::TokenFileSource>(directory / "token", std::chrono::seconds(0))};
    EXPECT_EQ(getOnce(config).status, 200u);
}

} // namespace
} // namespace dorvane::client
