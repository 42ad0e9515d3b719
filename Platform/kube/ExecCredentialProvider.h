// Runs a kubeconfig user's exec credential plugin (client.authentication.k8s.io v1 or v1beta1) and
// keeps its answer until the answer's expirationTimestamp.
#pragma once

#include "Platform/kube/ExecConfig.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace dorvane::kube {

// A plugin's answer. A token, a client certificate (with its key), or both.
struct ExecCredential {
    std::optional<std::string> token;
    std::optional<std::string> clientCertificatePem;
    std::optional<std::string> clientKeyPem;
    // None when the answer gave none or Go's zero time, which client-go reads as "does not expire".
    std::optional<std::chrono::system_clock::time_point> expiration;
};

struct ExecProviderOptions {
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(60);
    std::size_t maxOutputBytes = 1 << 20;
    std::size_t maxErrorBytes = 4096;
    // Where the plugin runs; an executor of an io_context. Default: the shared event-loop group.
    std::optional<boost::asio::any_io_executor> executor;
    // The wall clock compared with expirationTimestamp (tests replace it).
    std::function<std::chrono::system_clock::time_point()> now;
};

class ExecCredentialProvider {
public:
    // `baseDirectory`: the kubeconfig's folder, against which a relative command with a slash is
    // resolved. `cluster`: handed to the plugin when the config asks for cluster information.
    ExecCredentialProvider(ExecConfig config, std::filesystem::path baseDirectory,
                           std::optional<ExecClusterInfo> cluster, ExecProviderOptions options = {});
    ~ExecCredentialProvider();

    const ExecConfig& config() const { return config_; }

    // The cached answer while it has not expired; otherwise the plugin runs (once, however many
    // callers wait for it). Throws ExecCredentialError; the failure is not cached. Thread-safe.
    boost::asio::awaitable<std::shared_ptr<const ExecCredential>> credential();

    // The program to run: a name without a slash is searched on PATH as a shell would; a relative
    // path with a slash is taken from the kubeconfig's folder. Empty when nothing executable is found.
    std::optional<std::filesystem::path> resolveCommand() const;

    // The KUBERNETES_EXEC_INFO the plugin is given.
    std::string execInfo() const;

private:
    boost::asio::awaitable<std::shared_ptr<const ExecCredential>> fetch();
    boost::asio::awaitable<std::shared_ptr<const ExecCredential>> runOnce();
    std::shared_ptr<const ExecCredential> parseAnswer(const std::string& output) const;
    bool isFresh() const;

    ExecConfig config_;
    std::filesystem::path baseDirectory_;
    std::optional<ExecClusterInfo> cluster_;
    ExecProviderOptions options_;
    boost::asio::strand<boost::asio::any_io_executor> strand_;

    // Touched on strand_ only.
    struct Waiters;
    std::unique_ptr<Waiters> waiters_;
    std::shared_ptr<const ExecCredential> cached_;
    bool running_ = false;
    std::uint64_t finishedRuns_ = 0;
    std::exception_ptr lastFailure_;
};

} // namespace dorvane::kube
