#include "tests/support/serviceaccounts/ServiceAccountController.h"

#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/WriteHandler.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::object;

object namespaced(const char* kind, const std::string& ns, const std::string& name) {
    object o;
    o["apiVersion"] = "v1";
    o["kind"] = kind;
    o["metadata"] = object{{"name", name}, {"namespace", ns}};
    return o;
}

}  // namespace

ServiceAccountController::ServiceAccountController(ServerState& state, bool existingToo) : state_(state) {
    if (existingToo) {
        ObjectStore::Transaction tx(state_.store);
        for (const auto& space : tx.list({"", "namespaces"}, "")) added_.push_back(json::text(*space, "metadata.name"));
    }
    thread_ = std::thread([this] { run(); });
}

ServiceAccountController::~ServiceAccountController() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ServiceAccountController::created(const std::string& namespaceName) {
    {
        std::lock_guard lock(mutex_);
        added_.push_back(namespaceName);
    }
    changed_.notify_all();
}

void ServiceAccountController::run() {
    for (;;) {
        std::string next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !added_.empty() || stopping_; });
            if (stopping_) return;
            next = std::move(added_.front());
            added_.pop_front();
        }
        provide(next);
    }
}

void ServiceAccountController::provide(const std::string& ns) {
    bool account = false;
    bool rootCa = false;
    {
        ObjectStore::Transaction tx(state_.store);
        auto space = tx.get({"", "namespaces"}, "", ns);
        // A namespace already gone, or on its way out, gets nothing new.
        if (!space || json::find(*space, "metadata.deletionTimestamp")) return;
        account = !tx.get({"", "serviceaccounts"}, ns, "default");
        rootCa = !tx.get({"", "configmaps"}, ns, "kube-root-ca.crt");
    }
    WriteHandler writes(state_);
    if (account) writes.seed(namespaced("ServiceAccount", ns, "default"));
    if (rootCa) {
        object map = namespaced("ConfigMap", ns, "kube-root-ca.crt");
        map["metadata"].as_object()["annotations"] = object{
            {"kubernetes.io/description",
             "Contains a CA bundle that can be used to verify the kube-apiserver when using internal endpoints such as "
             "the internal service IP or kubernetes.default.svc. No other usage is guaranteed across distributions of "
             "Kubernetes clusters."}};
        map["data"] = object{{"ca.crt", state_.credentials.caPem}};
        writes.seed(std::move(map));
    }
}

}  // namespace kubetest
