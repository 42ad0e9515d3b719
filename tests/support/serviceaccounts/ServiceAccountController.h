// Gives each namespace created while the server runs what a cluster's controllers give it at once: the
// `default` ServiceAccount and the `kube-root-ca.crt` ConfigMap with the cluster's CA, on a thread of its
// own soon after the namespace appears. Objects already there are left as they are.
// `existingToo` also provides the namespaces already stored, as a controller does once it starts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kubetest {

struct ServerState;

class ServiceAccountController {
public:
    ServiceAccountController(ServerState& state, bool existingToo);
    ~ServiceAccountController();
    ServiceAccountController(const ServiceAccountController&) = delete;
    ServiceAccountController& operator=(const ServiceAccountController&) = delete;

private:
    void run();
    void provide(const std::string& namespaceName);

    ServerState& state_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> added_;
    bool stopping_ = false;
    std::uint64_t subscription_ = 0;
    std::thread thread_;
};

}  // namespace kubetest
