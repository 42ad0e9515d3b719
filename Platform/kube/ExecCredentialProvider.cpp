#include "Platform/kube/ExecCredentialProvider.h"

#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/FailureLog.h"
#include "Platform/json/JsonParseOptions.h"
#include "Platform/kube/Base64.h"
#include "Platform/kube/ExecCredentialError.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/kube/Pem.h"
#include "Platform/kube/PluginProcess.h"
#include "Platform/log/Log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace dorvane::kube {

namespace asio = boost::asio;

struct ExecCredentialProvider::Waiters {
    std::vector<asio::steady_timer*> timers;

    void wakeAll()
    {
        for (auto* timer : timers)
            timer->cancel();
    }
};

namespace {

const log::Logger& credentialLog()
{
    static const log::Logger logger = log::logger("credentials");
    return logger;
}

asio::any_io_executor pluginExecutor(const ExecProviderOptions& options)
{
    if (options.executor)
        return *options.executor;
    // OpenSSL first: its exit-time clean-up must run after the shared group's threads have ended,
    // or the per-thread error state of those threads (which check plugin certificates) is lost.
    OPENSSL_init_crypto(0, nullptr);
    return async::EventLoopGroup::shared().executor();
}

bool isExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Standard error goes into a message: keep it to one trimmed paragraph of bounded size.
std::string trimmed(std::string text)
{
    constexpr const char* space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

const boost::json::object* memberObject(const boost::json::object& object, std::string_view key)
{
    const auto* value = object.if_contains(key);
    return value ? value->if_object() : nullptr;
}

// A string member; absent when missing or null; an error for another type.
std::optional<std::string> stringMember(const boost::json::object& object, std::string_view key,
                                        const std::string& command)
{
    const auto* value = object.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw ExecCredentialError(ExecCredentialError::Kind::invalidOutput, command,
                                  "status." + std::string(key) + " is not a string");
    return std::string(value->get_string());
}

} // namespace

ExecCredentialProvider::ExecCredentialProvider(ExecConfig config, std::filesystem::path baseDirectory,
                                               std::optional<ExecClusterInfo> cluster, ExecProviderOptions options)
    : config_(std::move(config)), baseDirectory_(std::move(baseDirectory)), cluster_(std::move(cluster)),
      options_(std::move(options)),
      strand_(asio::make_strand(pluginExecutor(options_))),
      waiters_(std::make_unique<Waiters>())
{
    if (!options_.now)
        options_.now = [] { return std::chrono::system_clock::now(); };
}

ExecCredentialProvider::~ExecCredentialProvider() = default;

std::optional<std::filesystem::path> ExecCredentialProvider::resolveCommand() const
{
    const std::filesystem::path command(config_.command);
    if (config_.command.empty())
        return std::nullopt;
    if (config_.command.find('/') != std::string::npos) {
        auto path = command.is_absolute() || baseDirectory_.empty() ? command : baseDirectory_ / command;
        if (isExecutableFile(path))
            return path;
        return std::nullopt;
    }
    const char* pathVariable = std::getenv("PATH");
    const std::string search = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const auto end = search.find(':', start);
        std::string directory = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (directory.empty())
            directory = ".";
        auto candidate = std::filesystem::path(directory) / command;
        if (isExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return std::nullopt;
        start = end + 1;
    }
}

std::string ExecCredentialProvider::execInfo() const
{
    boost::json::object spec;
    spec["interactive"] = false;
    if (config_.provideClusterInfo && cluster_) {
        boost::json::object cluster;
        cluster["server"] = cluster_->server;
        if (!cluster_->tlsServerName.empty())
            cluster["tls-server-name"] = cluster_->tlsServerName;
        if (cluster_->insecureSkipTlsVerify)
            cluster["insecure-skip-tls-verify"] = true;
        if (cluster_->certificateAuthorityPem)
            cluster["certificate-authority-data"] = encodeBase64(*cluster_->certificateAuthorityPem);
        if (!cluster_->proxyUrl.empty())
            cluster["proxy-url"] = cluster_->proxyUrl;
        if (cluster_->config)
            cluster["config"] = *cluster_->config;
        spec["cluster"] = std::move(cluster);
    }
    boost::json::object info;
    info["apiVersion"] = config_.apiVersion;
    info["kind"] = "ExecCredential";
    info["spec"] = std::move(spec);
    return boost::json::serialize(info);
}

bool ExecCredentialProvider::isFresh() const
{
    return cached_ && (!cached_->expiration || options_.now() < *cached_->expiration);
}

asio::awaitable<std::shared_ptr<const ExecCredential>> ExecCredentialProvider::credential()
{
    co_return co_await asio::co_spawn(strand_, fetch(), asio::use_awaitable);
}

asio::awaitable<std::shared_ptr<const ExecCredential>> ExecCredentialProvider::fetch()
{
    // Runs on strand_: the state below is never touched concurrently.
    for (;;) {
        if (isFresh())
            co_return cached_;
        if (!running_)
            break;
        const auto seen = finishedRuns_;
        asio::steady_timer timer(strand_, asio::steady_timer::time_point::max());
        waiters_->timers.push_back(&timer);
        struct Unlist {
            std::vector<asio::steady_timer*>& timers;
            asio::steady_timer* timer;
            ~Unlist() { std::erase(timers, timer); }
        } unlist{waiters_->timers, &timer};
        boost::system::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        // The run this caller waited for failed: share its failure rather than running again.
        if (finishedRuns_ != seen && lastFailure_)
            std::rethrow_exception(lastFailure_);
    }

    running_ = true;
    std::exception_ptr failure;
    std::shared_ptr<const ExecCredential> answer;
    try {
        answer = co_await runOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    running_ = false;
    ++finishedRuns_;
    // A run abandoned by its cancelled caller is no failure of the plugin: a waiter runs it anew.
    lastFailure_ = nullptr;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ExecCredentialError&) {
            lastFailure_ = failure;
        } catch (...) {
            async::ignoreFailure("only the plugin's own failures are kept for the waiters");
        }
    } else {
        cached_ = answer;
    }
    waiters_->wakeAll();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

asio::awaitable<std::shared_ptr<const ExecCredential>> ExecCredentialProvider::runOnce()
{
    using Kind = ExecCredentialError::Kind;
    const auto& command = config_.command;
    if (config_.interactiveMode == "Always")
        throw ExecCredentialError(Kind::interactiveRequired, command);
    const auto program = resolveCommand();
    if (!program)
        throw ExecCredentialError(Kind::notFound, command, trimmed(config_.installHint));

    PluginRun run;
    run.program = *program;
    run.args = config_.args;
    for (const auto& variable : config_.env)
        run.environment.emplace_back(variable.name, variable.value);
    run.environment.emplace_back("KUBERNETES_EXEC_INFO", execInfo());
    run.deadline = options_.deadline;
    run.maxOutputBytes = options_.maxOutputBytes;
    run.maxErrorBytes = options_.maxErrorBytes;

    PluginOutcome outcome;
    try {
        outcome = co_await runPlugin(std::move(run));
    } catch (const std::system_error& error) { // only the start; cancellation is Boost's error type
        throw ExecCredentialError(Kind::startFailed, command, error.code().message());
    }
    switch (outcome.end) {
    case PluginOutcome::End::timedOut:
        throw ExecCredentialError(
            Kind::timedOut, command, {}, 0,
            static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(options_.deadline).count()));
    case PluginOutcome::End::outputTooLarge:
        throw ExecCredentialError(Kind::outputTooLarge, command, {}, 0, options_.maxOutputBytes);
    case PluginOutcome::End::signalled:
        throw ExecCredentialError(Kind::signalled, command, trimmed(outcome.error), outcome.status);
    case PluginOutcome::End::exited:
        break;
    }
    if (outcome.status != 0)
        throw ExecCredentialError(Kind::failed, command, trimmed(outcome.error), outcome.status);

    auto answer = parseAnswer(outcome.output);
    credentialLog().info("credential plugin " + command + " answered with " +
                         (answer->token ? std::string("a token") : std::string("a client certificate")) +
                         (answer->expiration ? ", valid until " + formatIso8601(std::chrono::time_point_cast<
                                                                     std::chrono::nanoseconds>(*answer->expiration))
                                             : std::string(", without expiry")));
    co_return answer;
}

std::shared_ptr<const ExecCredential> ExecCredentialProvider::parseAnswer(const std::string& output) const
{
    using Kind = ExecCredentialError::Kind;
    const auto& command = config_.command;
    boost::system::error_code error;
    const boost::json::value document = boost::json::parse(output, error, {}, jsonParseOptions());
    if (error || !document.is_object())
        throw ExecCredentialError(Kind::invalidOutput, command, "its output is not a JSON object");
    const auto& root = document.get_object();
    const auto* kind = root.if_contains("kind");
    if (!kind || !kind->is_string() || kind->get_string() != "ExecCredential")
        throw ExecCredentialError(Kind::invalidOutput, command, "its kind is not ExecCredential");
    const auto* apiVersion = root.if_contains("apiVersion");
    if (!apiVersion || !apiVersion->is_string() || apiVersion->get_string() != config_.apiVersion) {
        const std::string got =
            apiVersion && apiVersion->is_string() ? std::string(apiVersion->get_string()) : std::string("none");
        throw ExecCredentialError(Kind::invalidOutput, command,
                                  "its apiVersion is " + got + ", expected " + config_.apiVersion);
    }
    const auto* status = memberObject(root, "status");
    if (!status)
        throw ExecCredentialError(Kind::invalidOutput, command, "it has no status");

    auto credential = std::make_shared<ExecCredential>();
    credential->token = stringMember(*status, "token", command);
    if (credential->token && credential->token->empty())
        credential->token.reset();
    credential->clientCertificatePem = stringMember(*status, "clientCertificateData", command);
    credential->clientKeyPem = stringMember(*status, "clientKeyData", command);
    if (credential->clientCertificatePem.has_value() != credential->clientKeyPem.has_value())
        throw ExecCredentialError(Kind::invalidOutput, command,
                                  "it gives clientCertificateData and clientKeyData only together");
    if (!credential->token && !credential->clientCertificatePem)
        throw ExecCredentialError(Kind::invalidOutput, command, "it gives neither a token nor a client certificate");
    if (credential->clientCertificatePem) {
        if (auto problem = checkClientCertificate(*credential->clientCertificatePem, *credential->clientKeyPem))
            throw ExecCredentialError(Kind::invalidOutput, command, *problem);
    }
    if (auto expiry = stringMember(*status, "expirationTimestamp", command)) {
        const auto instant = parseIso8601(*expiry);
        if (!instant)
            throw ExecCredentialError(Kind::invalidOutput, command,
                                      "its expirationTimestamp is not an ISO 8601 time: " + *expiry);
        // Go's zero time (which reads as the earliest instant) is client-go's "no expiry"; a far
        // future reads as the latest instant, which is not reached either.
        if (*instant != earliestTimestamp)
            credential->expiration = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*instant);
    }
    return credential;
}

} // namespace dorvane::kube
