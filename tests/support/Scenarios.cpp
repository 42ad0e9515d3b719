#include "tests/support/Scenarios.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <stdexcept>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::parse;

std::string ago(int seconds) {
    return json::timestamp(std::chrono::system_clock::now() - std::chrono::seconds(seconds));
}

object meta(const std::string& ns, const std::string& name, object labels = {}) {
    object m;
    m["name"] = name;
    if (!ns.empty()) m["namespace"] = ns;
    m["uid"] = json::randomUid();
    m["creationTimestamp"] = ago(86400 * 3);
    if (!labels.empty()) m["labels"] = labels;
    return m;
}

object labelsOf(const std::string& app) {
    object l;
    l["app"] = app;
    return l;
}

object ownerRef(const std::string& apiVersion, const std::string& kind, const std::string& name, const std::string& uid) {
    object o;
    o["apiVersion"] = apiVersion;
    o["kind"] = kind;
    o["name"] = name;
    o["uid"] = uid;
    o["controller"] = true;
    o["blockOwnerDeletion"] = true;
    return o;
}

object condition(const std::string& type, const std::string& status, const std::string& reason = {}) {
    object c;
    c["type"] = type;
    c["status"] = status;
    c["lastProbeTime"] = nullptr;
    c["lastTransitionTime"] = ago(3600);
    if (!reason.empty()) c["reason"] = reason;
    return c;
}

object podTemplate(const std::string& app, const std::string& image) {
    object t;
    object m;
    m["labels"] = labelsOf(app);
    t["metadata"] = m;
    object container;
    container["name"] = app;
    container["image"] = image;
    object port;
    port["containerPort"] = 8080;
    port["protocol"] = "TCP";
    container["ports"] = array{port};
    object spec;
    spec["containers"] = array{container};
    t["spec"] = spec;
    return t;
}

object selectorOf(const std::string& app) {
    object s;
    s["matchLabels"] = labelsOf(app);
    return s;
}

struct Workload {
    std::string uid;
    std::string name;
};

Workload deployment(const Seeder& seed, const std::string& ns, const std::string& app, int replicas, int ready,
                    const std::string& image) {
    object d;
    d["apiVersion"] = "apps/v1";
    d["kind"] = "Deployment";
    d["metadata"] = meta(ns, app, labelsOf(app));
    object spec;
    spec["replicas"] = replicas;
    spec["selector"] = selectorOf(app);
    spec["template"] = podTemplate(app, image);
    d["spec"] = spec;
    object status;
    status["observedGeneration"] = 1;
    status["replicas"] = replicas;
    status["updatedReplicas"] = replicas;
    status["readyReplicas"] = ready;
    status["availableReplicas"] = ready;
    status["conditions"] = array{condition("Available", ready == replicas ? "True" : "False", "MinimumReplicasAvailable"),
                                 condition("Progressing", "True", "NewReplicaSetAvailable")};
    d["status"] = status;
    auto stored = seed(d);
    std::string deploymentUid = json::text(stored, "metadata.uid");

    std::string rsName = app + "-7d4b9c8f5";
    object rs;
    rs["apiVersion"] = "apps/v1";
    rs["kind"] = "ReplicaSet";
    object labels = labelsOf(app);
    labels["pod-template-hash"] = "7d4b9c8f5";
    object m = meta(ns, rsName, labels);
    m["ownerReferences"] = array{ownerRef("apps/v1", "Deployment", app, deploymentUid)};
    rs["metadata"] = m;
    object rsSpec;
    rsSpec["replicas"] = replicas;
    object rsSelector = selectorOf(app);
    rsSelector["matchLabels"].as_object()["pod-template-hash"] = "7d4b9c8f5";
    rsSpec["selector"] = rsSelector;
    rsSpec["template"] = podTemplate(app, image);
    rs["spec"] = rsSpec;
    object rsStatus;
    rsStatus["replicas"] = replicas;
    rsStatus["fullyLabeledReplicas"] = replicas;
    rsStatus["readyReplicas"] = ready;
    rsStatus["availableReplicas"] = ready;
    rsStatus["observedGeneration"] = 1;
    rs["status"] = rsStatus;
    auto storedRs = seed(rs);
    return {json::text(storedRs, "metadata.uid"), rsName};
}

object node(const std::string& name, bool ready, bool unschedulable, array taints, bool controlPlane, int index) {
    object n;
    n["apiVersion"] = "v1";
    n["kind"] = "Node";
    object labels;
    labels["kubernetes.io/hostname"] = name;
    labels["kubernetes.io/os"] = "linux";
    labels["kubernetes.io/arch"] = "amd64";
    if (controlPlane) labels["node-role.kubernetes.io/control-plane"] = "";
    n["metadata"] = meta("", name, labels);
    object spec;
    spec["podCIDR"] = "10.244." + std::to_string(index) + ".0/24";
    if (unschedulable) spec["unschedulable"] = true;
    if (!taints.empty()) spec["taints"] = taints;
    n["spec"] = spec;
    object status;
    object capacity;
    capacity["cpu"] = "8";
    capacity["memory"] = "32833656Ki";
    capacity["pods"] = "110";
    status["capacity"] = capacity;
    status["allocatable"] = capacity;
    status["conditions"] = array{condition("MemoryPressure", "False", "KubeletHasSufficientMemory"),
                                 condition("DiskPressure", "False", "KubeletHasNoDiskPressure"),
                                 condition("PIDPressure", "False", "KubeletHasSufficientPID"),
                                 condition("Ready", ready ? "True" : "Unknown", ready ? "KubeletReady" : "NodeStatusUnknown")};
    object internal;
    internal["type"] = "InternalIP";
    internal["address"] = "192.168.49." + std::to_string(index + 2);
    object host;
    host["type"] = "Hostname";
    host["address"] = name;
    status["addresses"] = array{internal, host};
    object info;
    info["kubeletVersion"] = "v1.36.0";
    info["osImage"] = "Debian GNU/Linux 12 (bookworm)";
    info["kernelVersion"] = "6.1.0-28-amd64";
    info["architecture"] = "amd64";
    info["containerRuntimeVersion"] = "containerd://1.7.24";
    info["operatingSystem"] = "linux";
    status["nodeInfo"] = info;
    n["status"] = status;
    return n;
}

object service(const std::string& ns, const std::string& name, const std::string& type, int port, int nodePort = 0) {
    object s;
    s["apiVersion"] = "v1";
    s["kind"] = "Service";
    s["metadata"] = meta(ns, name, labelsOf(name));
    object spec;
    spec["type"] = type;
    object p;
    p["name"] = "http";
    p["protocol"] = "TCP";
    p["port"] = port;
    p["targetPort"] = 8080;
    if (nodePort) p["nodePort"] = nodePort;
    spec["ports"] = array{p};
    spec["selector"] = labelsOf(name);
    s["spec"] = spec;
    return s;
}

void namespaceOf(const Seeder& seed, const std::string& name) {
    object ns;
    ns["apiVersion"] = "v1";
    ns["kind"] = "Namespace";
    ns["metadata"] = meta("", name);
    seed(ns);
}

}  // namespace

object makePod(const PodShape& p) {
    object pod;
    pod["apiVersion"] = "v1";
    pod["kind"] = "Pod";
    object labels = labelsOf(p.app);
    if (p.ownerKind == "ReplicaSet") labels["pod-template-hash"] = "7d4b9c8f5";
    object m = meta(p.namespaceName, p.name, labels);
    m["generateName"] = p.ownerName.empty() ? "" : p.ownerName + "-";
    if (p.ownerName.empty()) m.erase("generateName");
    m["creationTimestamp"] = ago(3600 * 5 + p.index % 3600);
    if (!p.ownerKind.empty())
        m["ownerReferences"] = array{ownerRef(p.ownerKind == "Job" ? "batch/v1" : "apps/v1", p.ownerKind, p.ownerName, p.ownerUid)};
    pod["metadata"] = m;

    object container;
    container["name"] = p.app;
    container["image"] = p.image;
    object port;
    port["containerPort"] = 8080;
    port["protocol"] = "TCP";
    container["ports"] = array{port};
    object resources;
    object requests;
    requests["cpu"] = "100m";
    requests["memory"] = "128Mi";
    resources["requests"] = requests;
    container["resources"] = resources;
    object spec;
    spec["containers"] = array{container};
    spec["restartPolicy"] = p.ownerKind == "Job" ? "Never" : "Always";
    spec["serviceAccountName"] = "default";
    spec["schedulerName"] = "default-scheduler";
    if (p.state != "Pending") spec["nodeName"] = p.node;
    pod["spec"] = spec;

    object status;
    std::string ip = "10.244." + std::to_string((p.index / 250) % 250) + "." + std::to_string(p.index % 250 + 2);
    object containerStatus;
    containerStatus["name"] = p.app;
    containerStatus["image"] = p.image;
    containerStatus["imageID"] = "";
    containerStatus["restartCount"] = p.restarts;
    containerStatus["started"] = p.state == "Running" || p.state == "NotReady";
    object state;
    if (p.state == "Pending") {
        status["phase"] = "Pending";
        status["conditions"] = array{condition("PodScheduled", "False", "Unschedulable")};
        status["qosClass"] = "Burstable";
        pod["status"] = status;
        return pod;
    }
    if (p.state == "Running" || p.state == "NotReady") {
        object running;
        running["startedAt"] = ago(3600 * 5);
        state["running"] = running;
        containerStatus["ready"] = p.state == "Running";
        status["phase"] = "Running";
    } else if (p.state == "Completed") {
        object terminated;
        terminated["exitCode"] = 0;
        terminated["reason"] = "Completed";
        terminated["startedAt"] = ago(7200);
        terminated["finishedAt"] = ago(7000);
        state["terminated"] = terminated;
        containerStatus["ready"] = false;
        status["phase"] = "Succeeded";
    } else {
        object waiting;
        waiting["reason"] = p.state;
        waiting["message"] = p.state == "CrashLoopBackOff" ? "back-off 5m0s restarting failed container"
                                                           : "Back-off pulling image \"" + p.image + "\"";
        state["waiting"] = waiting;
        containerStatus["ready"] = false;
        status["phase"] = p.state == "ImagePullBackOff" ? "Pending" : "Running";
    }
    containerStatus["state"] = state;
    if (p.restarts > 0) {
        object terminated;
        terminated["exitCode"] = 1;
        terminated["reason"] = "Error";
        terminated["startedAt"] = ago(400);
        terminated["finishedAt"] = ago(300);
        object last;
        last["terminated"] = terminated;
        containerStatus["lastState"] = last;
    }
    bool ready = p.state == "Running";
    status["conditions"] = array{condition("PodReadyToStartContainers", "True"), condition("Initialized", "True"),
                                 condition("Ready", ready ? "True" : "False"), condition("ContainersReady", ready ? "True" : "False"),
                                 condition("PodScheduled", "True")};
    status["hostIP"] = "192.168.49.2";
    status["podIP"] = ip;
    object podIp;
    podIp["ip"] = ip;
    status["podIPs"] = array{podIp};
    status["startTime"] = ago(3600 * 5);
    status["containerStatuses"] = array{containerStatus};
    status["qosClass"] = "Burstable";
    pod["status"] = status;
    return pod;
}

void seedBaseline(const Seeder& seed) {
    for (const char* name : {"default", "kube-system", "kube-public", "kube-node-lease"}) namespaceOf(seed, name);
    object kubernetes = service("default", "kubernetes", "ClusterIP", 443);
    kubernetes["spec"].as_object().erase("selector");
    kubernetes["spec"].as_object()["clusterIP"] = "10.96.0.1";
    kubernetes["spec"].as_object()["clusterIPs"] = array{"10.96.0.1"};
    kubernetes["metadata"].as_object()["labels"] = parse(R"({"component":"apiserver","provider":"kubernetes"})");
    seed(kubernetes);
    object account;
    account["apiVersion"] = "v1";
    account["kind"] = "ServiceAccount";
    account["metadata"] = meta("default", "default");
    seed(account);
    // The priority classes every API server creates, and the components it reports on.
    seed(parse(R"({"apiVersion":"scheduling.k8s.io/v1","kind":"PriorityClass","metadata":{"name":"system-cluster-critical"},
        "value":2000000000,"globalDefault":false,"preemptionPolicy":"PreemptLowerPriority",
        "description":"Used for system critical pods that must run in the cluster, but can be moved to another node if necessary."})").as_object());
    seed(parse(R"({"apiVersion":"scheduling.k8s.io/v1","kind":"PriorityClass","metadata":{"name":"system-node-critical"},
        "value":2000001000,"globalDefault":false,"preemptionPolicy":"PreemptLowerPriority",
        "description":"Used for system critical pods that must not be moved from their current node."})").as_object());
    for (const char* component : {"controller-manager", "etcd-0", "scheduler"}) {
        object status = parse(R"({"apiVersion":"v1","kind":"ComponentStatus","conditions":[{"type":"Healthy","status":"True","message":"ok"}]})").as_object();
        status["metadata"] = object{{"name", component}};
        seed(status);
    }
}

void seedPods(const Seeder& seed, std::size_t count) {
    std::size_t namespaces = std::max<std::size_t>(1, std::min<std::size_t>(20, count / 500 + 1));
    std::size_t nodes = std::max<std::size_t>(1, std::min<std::size_t>(1000, count / 50 + 1));
    for (std::size_t n = 0; n < nodes; ++n) seed(node("node-" + std::to_string(n), n % 97 != 5, false, {}, n == 0, static_cast<int>(n % 250)));
    for (std::size_t n = 0; n < namespaces; ++n) namespaceOf(seed, "team-" + std::to_string(n));
    const std::size_t perDeployment = 10;
    std::size_t made = 0;
    for (std::size_t d = 0; made < count; ++d) {
        std::string ns = "team-" + std::to_string(d % namespaces);
        std::string app = "svc-" + std::to_string(d);
        std::size_t replicas = std::min(perDeployment, count - made);
        auto rs = deployment(seed, ns, app, static_cast<int>(replicas), static_cast<int>(replicas), "registry.example.com/" + app + ":1.0." + std::to_string(d % 7));
        for (std::size_t i = 0; i < replicas; ++i, ++made) {
            PodShape shape;
            shape.namespaceName = ns;
            shape.name = rs.name + "-" + std::to_string(i) + "p" + std::to_string(d);
            shape.node = "node-" + std::to_string(made % nodes);
            shape.ownerKind = "ReplicaSet";
            shape.ownerName = rs.name;
            shape.ownerUid = rs.uid;
            shape.app = app;
            shape.image = "registry.example.com/" + app + ":1.0." + std::to_string(d % 7);
            shape.state = made % 53 == 7 ? "CrashLoopBackOff" : made % 71 == 3 ? "Pending" : "Running";
            shape.restarts = shape.state == "CrashLoopBackOff" ? static_cast<int>(made % 9 + 1) : 0;
            shape.index = static_cast<int>(made);
            seed(makePod(shape));
        }
    }
}

void seedScenario(const Seeder& seed, const std::string& name) {
    if (name.empty()) return;
    if (name.rfind("pods:", 0) == 0) {
        std::string number = name.substr(5);
        if (number.empty() || number.size() > 7 || number.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("scenario \"" + name + "\": pods:N needs a count from 0 to 9999999");
        return seedPods(seed, std::stoul(number));
    }
    throw std::invalid_argument("unknown scenario \"" + name + "\" (known: demo, stuck, topology, pods:N)");
}

}  // namespace kubetest
