#include "tests/support/StuckDeletions.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::parse;

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

object typed(const char* apiVersion, const char* kind, const std::string& ns, const std::string& name) {
    object metadata{{"name", name}};
    if (!ns.empty()) metadata["namespace"] = ns;
    return object{{"apiVersion", apiVersion}, {"kind", kind}, {"metadata", metadata}};
}

}  // namespace

std::vector<DeletionMark> seedStuckDeletions(const Seeder& seed) {
    std::vector<DeletionMark> marks;
    // The operator that took snapshots was uninstalled; its definition stayed.
    seed(parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"backups.storage.example.com"},
        "spec":{"group":"storage.example.com","scope":"Namespaced",
          "names":{"plural":"backups","singular":"backup","kind":"Backup"},
          "versions":[{"name":"v1","served":true,"storage":true,
            "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})").as_object());
    for (const char* ns : {"retired", "cleanup"}) seed(typed("v1", "Namespace", "", ns));
    seed(typed("v1", "ServiceAccount", "cleanup", "default")); // as the live namespace has it

    // A namespace whose deletion waits for the last of its content, a backup nobody cleans up.
    object backup = typed("storage.example.com/v1", "Backup", "retired", "nightly-snapshot");
    backup["metadata"].as_object()["finalizers"] = array{"storage.example.com/snapshot-cleanup"};
    backup["spec"] = object{{"schedule", "0 2 * * *"}};
    seed(backup);
    marks.push_back({"storage.example.com/v1", "Backup", "retired", "nightly-snapshot", hours(49)});
    marks.push_back({"v1", "Namespace", "", "retired", hours(49)});

    // A claim the protection controller holds until no pod mounts it.
    object claim = typed("v1", "PersistentVolumeClaim", "cleanup", "scratch-data");
    claim["metadata"].as_object()["finalizers"] = array{"kubernetes.io/pvc-protection"};
    claim["spec"] = object{{"accessModes", array{"ReadWriteOnce"}}, {"resources", parse(R"({"requests":{"storage":"1Gi"}})")},
                           {"storageClassName", "standard"}, {"volumeMode", "Filesystem"}};
    claim["status"] = object{{"phase", "Bound"}};
    seed(claim);
    marks.push_back({"v1", "PersistentVolumeClaim", "cleanup", "scratch-data", minutes(20)});

    // A pod of a Job that was deleted: the job-tracking finalizer is the Job controller's to remove.
    object pod = typed("v1", "Pod", "cleanup", "report-28391-x7k2p");
    auto& podMeta = pod["metadata"].as_object();
    podMeta["finalizers"] = array{"batch.kubernetes.io/job-tracking"};
    podMeta["ownerReferences"] = array{object{{"apiVersion", "batch/v1"}, {"kind", "Job"}, {"name", "report-28391"},
                                              {"uid", "6b1d2f0e-0a8c-4c55-9d1e-4f0e0c1a2b3c"}, {"controller", true},
                                              {"blockOwnerDeletion", true}}};
    pod["spec"] = parse(R"({"restartPolicy":"Never","containers":[{"name":"report","image":"registry.example.com/report:2.1"}]})");
    pod["status"] = object{{"phase", "Succeeded"}};
    seed(pod);
    marks.push_back({"v1", "Pod", "cleanup", "report-28391-x7k2p", hours(3)});

    // A lock released a moment ago, its holder still at work.
    object lock = typed("v1", "ConfigMap", "cleanup", "migration-lock");
    lock["metadata"].as_object()["finalizers"] = array{"example.com/release-lock", "example.com/audit"};
    lock["data"] = object{{"holder", "migrate-7"}};
    seed(lock);
    marks.push_back({"v1", "ConfigMap", "cleanup", "migration-lock", seconds(30)});
    return marks;
}

void markDeleting(ServerState& state, const std::vector<DeletionMark>& marks, std::chrono::system_clock::time_point now) {
    for (const auto& mark : marks) {
        auto slash = mark.apiVersion.find('/');
        std::string group = slash == std::string::npos ? "" : mark.apiVersion.substr(0, slash);
        auto type = state.registry.findKind(group, mark.kind);
        if (!type) continue;
        ObjectStore::Transaction tx(state.store);
        auto found = tx.get(type->id(), mark.namespaceName, mark.name);
        if (!found) continue;
        object next = *found;
        auto& metadata = next["metadata"].as_object();
        // Written to the whole second, as the API server writes it.
        metadata["deletionTimestamp"] = json::timestamp(std::chrono::floor<seconds>(now - mark.age));
        metadata["deletionGracePeriodSeconds"] = 0;
        if (type->group.empty() && type->resource == "namespaces") json::ensureObject(next, "status")["phase"] = "Terminating";
        tx.put(type->id(), mark.namespaceName, mark.name, shape::ordered(*type, next));
    }
}

}  // namespace kubetest
