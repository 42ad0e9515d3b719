// Gives each namespace a client creates what a cluster's controllers give it at once: the `default`
// ServiceAccount and the `kube-root-ca.crt` ConfigMap with the cluster's CA, on a thread of its own soon
// after. Objects already there are left as they are, and namespaces a test seeds are left to the test.
// `existingToo` also provides the namespaces already stored, as a controller does once it starts.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kubetest {

struct ServerState;

class ServiceAccountController {
public:
    ServiceAccountController(ServerState& state, bool existingToo);
    // A client created this namespace.
    void created(const std::string& namespaceName);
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
    std::thread thread_;
};

}  // namespace kubetest
