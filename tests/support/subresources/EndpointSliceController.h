// Keeps one EndpointSlice per Service with a selector, labelled "kubernetes.io/service-name", in step with
// the pods the selector picks, as the endpoint slice controller does: on its own thread, soon after a change.
#pragma once

#include "tests/support/ObjectStore.h"

#include <boost/json/object.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kubetest {

struct ServerState;

class EndpointSliceController {
public:
    explicit EndpointSliceController(ServerState& state);
    ~EndpointSliceController();
    EndpointSliceController(const EndpointSliceController&) = delete;
    EndpointSliceController& operator=(const EndpointSliceController&) = delete;

    // The slice a Service should have given the pods of its namespace (name and metadata aside).
    static boost::json::object desiredSlice(const boost::json::object& service, const std::vector<ObjectPtr>& pods);

private:
    void run();
    void reconcile();
    void markDirty();

    ServerState& state_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool dirty_ = true;
    bool stopping_ = false;
    std::vector<std::uint64_t> subscriptions_;
    std::thread thread_;
};

}  // namespace kubetest
