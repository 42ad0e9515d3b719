// GET .../pods/{name}/log: the lines of a container's log script, filtered by tailLines, sinceSeconds,
// sinceTime and limitBytes, optionally time-stamped, and streamed on while the client follows.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

namespace kubetest {

struct ServerState;

class PodLogs {
public:
    explicit PodLogs(ServerState& state) : state_(state) {}
    ApiResponse answer(const ResourceTarget& target, const ApiRequest& request);

private:
    ServerState& state_;
};

}  // namespace kubetest
