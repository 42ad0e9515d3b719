#include "tests/support/PriorityAdmission.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {

void admitPriority(const ObjectStore::Transaction& tx, boost::json::object& pod) {
    const ResourceId classes{"scheduling.k8s.io", "priorityclasses"};
    auto& spec = json::ensureObject(pod, "spec");
    std::string named = json::text(spec, "priorityClassName");
    ObjectPtr chosen;
    if (!named.empty()) {
        chosen = tx.get(classes, "", named);
        if (!chosen)
            throw ApiError(403, "Forbidden", "pods \"" + json::text(pod, "metadata.name") +
                                                 "\" is forbidden: no PriorityClass with name " + named + " was found");
    } else {
        for (const auto& candidate : tx.list(classes, ""))
            if (json::boolean(*candidate, "globalDefault") &&
                (!chosen || json::integer(*candidate, "value") < json::integer(*chosen, "value")))
                chosen = candidate;
        if (chosen) spec["priorityClassName"] = json::text(*chosen, "metadata.name");
    }
    spec["priority"] = chosen ? json::integer(*chosen, "value").value_or(0) : 0;
    spec["preemptionPolicy"] = chosen ? json::text(*chosen, "preemptionPolicy", "PreemptLowerPriority") : "PreemptLowerPriority";
}

}  // namespace kubetest
