// Everything the connections of one server share.
#pragma once

#include "tests/support/AccessControl.h"
#include "tests/support/Authenticator.h"
#include "tests/support/FaultTable.h"
#include "tests/support/HostileDiscovery.h"
#include "tests/support/ObjectStore.h"
#include "tests/support/ResourceRegistry.h"
#include "tests/support/TestApiServer.h"
#include "tests/support/serviceaccounts/TokenIssuer.h"
#include "tests/support/subresources/SubresourceState.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

struct ServerState {
    ResourceRegistry registry;
    ObjectStore store;
    Authenticator authenticator;
    AccessControl access;
    FaultTable faults;
    Credentials credentials;
    TokenIssuer tokens;         // service account tokens and the documents that check them
    std::string url;            // https://127.0.0.1:<port>
    std::string hostPort;       // 127.0.0.1:<port>

    std::atomic<long long> bookmarkIntervalMs{5000};
    std::atomic<unsigned> bookmarkGeneration{0};   // bumped by sendBookmarks()
    std::atomic<bool> expiredWatchAtOpen{false};   // 410 response rather than an ERROR event
    std::atomic<std::size_t> openWatches{0};       // watch responses being served
    std::atomic<std::size_t> watchBacklogLimit{0};  // changes a watch may have waiting; 0: no bound
    // Pods on a node turn Terminating when deleted, for a kubelet (a scenario's) to remove; else they go at once.
    std::atomic<bool> gracefulPodDeletion{false};
    // The time a kubelet acts by: when a deletion began, when log lines were written. Real time unless a
    // demo runs on a clock of its own; set before the server serves.
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    SubresourceState subresources;                 // logs, exec, port-forward, metrics, endpoint slices
    HostileDiscovery hostileDiscovery;
    std::chrono::milliseconds idleClose{0};        // 0: keep-alive connections stay open while idle
    std::atomic<std::size_t> idleClosed{0};        // connections closed for being idle
    std::atomic<std::size_t> accepted{0};          // connections accepted
    std::atomic<std::size_t> openConnections{0};   // connections being served, upgraded ones too
    // The last plain (not streamed) answer: from its request read to its body made, and to its last
    // byte written. Benchmarks read them to tell the server's time from the client's.
    std::atomic<long long> lastAnswerBuiltNs{0};
    std::atomic<long long> lastAnswerWrittenNs{0};
    // Wakes every open watch, so that one whose kind is no longer served ends (set by the server).
    std::function<void()> wakeWatches = [] {};
    // Told of each namespace a client creates (not of those a test seeds), for its default account.
    std::function<void(const std::string&)> namespaceCreated = [](const std::string&) {};
    // Told of each Deployment or ReplicaSet a client writes (its spec or scale), for the workload controller.
    std::function<void(const ResourceId&, const std::string&, const std::string&)> workloadWritten =
        [](const ResourceId&, const std::string&, const std::string&) {};

    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    std::optional<std::string> globalWarning() const;
    void setGlobalWarning(std::optional<std::string> text);

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::optional<std::string> warning_;
};

}  // namespace kubetest
