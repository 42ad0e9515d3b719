// Objects really stuck in deletion, as clusters collect them: a namespace held by a custom resource
// whose controller is gone, a claim held by kubernetes.io/pvc-protection, a pod whose Job was
// deleted, a backup whose operator was uninstalled, and a young lock still being cleaned up. Each
// carries a deletion timestamp of its own age; removing its finalizers lets the deletion finish.
#pragma once

#include "tests/support/Scenarios.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kubetest {

struct ServerState;

struct DeletionMark {
    std::string apiVersion;
    std::string kind;
    std::string namespaceName;
    std::string name;
    std::chrono::seconds age;
};

// Seeds the objects (and the definition of their custom kind) and returns which of them are being
// deleted, and since when.
std::vector<DeletionMark> seedStuckDeletions(const Seeder& seed);

// Gives each marked object its deletion timestamp, `age` before `now`.
void markDeleting(ServerState& state, const std::vector<DeletionMark>& marks, std::chrono::system_clock::time_point now);

}  // namespace kubetest
