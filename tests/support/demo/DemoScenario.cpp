#include "tests/support/demo/DemoScenario.h"

#include "tests/support/Json.h"
#include "tests/support/demo/DemoCertificates.h"
#include "tests/support/demo/DemoEndpointSlices.h"
#include "tests/support/demo/DemoHelmReleases.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::parse;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

const seconds day = hours(24);

struct NodeShape {
    const char* name;
    bool ready;
    bool cordoned;
    bool controlPlane;
};
const NodeShape nodeShapes[] = {
    {"control-plane", true, false, true},
    {"worker-1", true, false, false},
    {"worker-2", false, false, false},
    {"worker-3", true, true, false},
};

int nodeIndex(const std::string& node) {
    for (std::size_t i = 0; i < std::size(nodeShapes); ++i)
        if (node == nodeShapes[i].name) return static_cast<int>(i);
    return 0;
}

std::string hostIpOf(const std::string& node) { return "192.168.49." + std::to_string(nodeIndex(node) + 2); }

object labelsOf(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    object labels;
    for (const auto& [key, value] : pairs) labels[key] = value;
    return labels;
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

object ownerOf(const object& owner) {
    return ownerRef(json::text(owner, "apiVersion"), json::text(owner, "kind"), json::text(owner, "metadata.name"),
                    json::text(owner, "metadata.uid"));
}

object condition(const std::string& type, const std::string& status, const std::string& at, const std::string& reason = {},
                 const std::string& message = {}) {
    object c;
    c["type"] = type;
    c["status"] = status;
    c["lastTransitionTime"] = at;
    if (!reason.empty()) c["reason"] = reason;
    if (!message.empty()) c["message"] = message;
    return c;
}

object container(const std::string& name, const std::string& image, int port) {
    object c;
    c["name"] = name;
    c["image"] = image;
    c["imagePullPolicy"] = "IfNotPresent";
    if (port) {
        object p;
        p["name"] = "http";
        p["containerPort"] = port;
        p["protocol"] = "TCP";
        c["ports"] = array{p};
    }
    c["resources"] = parse(R"({"requests":{"cpu":"100m","memory":"128Mi"},"limits":{"memory":"256Mi"}})");
    c["terminationMessagePath"] = "/dev/termination-log";
    c["terminationMessagePolicy"] = "File";
    return c;
}

object podTemplate(const object& labels, const std::string& app, const std::string& image, int port) {
    object metadata;
    metadata["labels"] = labels;
    object spec;
    spec["containers"] = array{container(app, image, port)};
    spec["restartPolicy"] = "Always";
    spec["terminationGracePeriodSeconds"] = 30;
    spec["dnsPolicy"] = "ClusterFirst";
    spec["serviceAccountName"] = "default";
    spec["schedulerName"] = "default-scheduler";
    object t;
    t["metadata"] = metadata;
    t["spec"] = spec;
    return t;
}

// The web front's template: its nginx configuration from the web-config ConfigMap and its certificate
// from the web-tls Secret, as files, and beside its page on http the same over TLS on https.
void mountConfiguration(object& podTemplate) {
    auto& spec = podTemplate["spec"].as_object();
    spec["volumes"] = parse(R"([{"name":"config","configMap":{"name":"web-config","defaultMode":420}},
        {"name":"tls","secret":{"secretName":"web-tls","defaultMode":420}}])");
    auto& container = spec["containers"].as_array().front().as_object();
    container["volumeMounts"] = parse(R"([{"name":"config","mountPath":"/etc/nginx/conf.d","readOnly":true},
        {"name":"tls","mountPath":"/etc/nginx/tls","readOnly":true}])");
    container["ports"].as_array().push_back(object{{"name", "https"}, {"containerPort", 8443}, {"protocol", "TCP"}});
}

object selector(const object& labels) {
    object s;
    s["matchLabels"] = labels;
    return s;
}

object typed(const char* apiVersion, const char* kind, object metadata) {
    object o;
    o["apiVersion"] = apiVersion;
    o["kind"] = kind;
    o["metadata"] = std::move(metadata);
    return o;
}

std::string hashOfTemplate(DemoBuilder& builder) {
    std::string hash;
    while (hash.size() < 10) hash += builder.suffix();
    return hash.substr(0, 10);
}

}  // namespace

struct DemoScenario::PodPlan {
    std::string ns;
    std::string name;
    std::string generateName;
    std::string node;            // "" while unscheduled
    object owner;                // the controlling object
    object labels;
    object templateSpec;         // the owner's pod template spec
    std::string state = "Running";
    int restarts = 0;
    seconds age = day;
    object volumes;              // name -> claim
};

std::string DemoScenario::podIp(const std::string& node) {
    int n = ++podsOnNode_[node];
    return "10.244." + std::to_string(nodeIndex(node)) + "." + std::to_string(n + 1);
}

object DemoScenario::pod(const PodPlan& plan) {
    object metadata = builder_.meta(plan.ns, plan.name, plan.age, plan.labels);
    if (!plan.generateName.empty()) metadata["generateName"] = plan.generateName;
    metadata["ownerReferences"] = array{ownerOf(plan.owner)};
    object p = typed("v1", "Pod", std::move(metadata));
    object spec = plan.templateSpec;
    if (!plan.node.empty()) spec["nodeName"] = plan.node;
    // What defaulting and the Priority admission give every pod that names no class.
    spec.emplace("enableServiceLinks", true);
    spec.emplace("priority", 0);
    spec.emplace("preemptionPolicy", "PreemptLowerPriority");
    spec["tolerations"] = parse(R"([{"key":"node.kubernetes.io/not-ready","operator":"Exists","effect":"NoExecute","tolerationSeconds":300},
        {"key":"node.kubernetes.io/unreachable","operator":"Exists","effect":"NoExecute","tolerationSeconds":300}])");
    if (!plan.volumes.empty()) {
        array volumes;
        for (const auto& [name, claim] : plan.volumes) {
            object volume;
            volume["name"] = name;
            object source;
            source["claimName"] = claim;
            volume["persistentVolumeClaim"] = source;
            volumes.push_back(volume);
        }
        spec["volumes"] = volumes;
    }
    p["spec"] = spec;

    std::string since = builder_.ago(plan.age);
    std::string started = builder_.ago(plan.age - seconds(4));
    object status;
    status["qosClass"] = "Burstable";
    if (plan.node.empty()) {
        status["phase"] = "Pending";
        status["conditions"] = array{condition("PodScheduled", "False", since, "Unschedulable",
                                               "0/4 nodes are available: 1 node(s) had untolerated taint "
                                               "{node-role.kubernetes.io/control-plane: }, 1 node(s) were unschedulable, "
                                               "2 Insufficient cpu. preemption: 0/4 nodes are available: 4 No preemption "
                                               "victims found for incoming pod.")};
        p["status"] = status;
        return p;
    }
    const auto& first = spec["containers"].as_array().front().as_object();
    std::string name = json::text(first, "name");
    std::string image = json::text(first, "image");
    object containerStatus;
    containerStatus["name"] = name;
    containerStatus["image"] = image;
    containerStatus["restartCount"] = plan.restarts;
    object state;
    bool ready = false;
    std::string phase = "Running";
    std::string containerId = "containerd://" + builder_.uid() + builder_.suffix();
    if (plan.state == "Running") {
        state["running"] = object{{"startedAt", plan.restarts ? builder_.ago(minutes(42)) : started}};
        ready = true;
    } else if (plan.state == "Completed") {
        object terminated{{"exitCode", 0}, {"reason", "Completed"}, {"startedAt", started},
                          {"finishedAt", builder_.ago(plan.age - seconds(96))}, {"containerID", containerId}};
        state["terminated"] = terminated;
        phase = "Succeeded";
    } else if (plan.state == "Error") {
        object terminated{{"exitCode", 1}, {"reason", "Error"}, {"startedAt", started},
                          {"finishedAt", builder_.ago(plan.age - seconds(9))}, {"containerID", containerId}};
        state["terminated"] = terminated;
        phase = "Failed";
    } else {
        object waiting;
        waiting["reason"] = plan.state;
        waiting["message"] = plan.state == "CrashLoopBackOff"
                                 ? "back-off 5m0s restarting failed container=" + name + " pod=" + plan.name + "_" + plan.ns + "(" +
                                       json::text(p, "metadata.uid") + ")"
                                 : "Back-off pulling image \"" + image + "\"";
        state["waiting"] = waiting;
        if (plan.state == "ImagePullBackOff") phase = "Pending";
    }
    containerStatus["state"] = state;
    if (plan.restarts > 0) {
        object terminated{{"exitCode", 1}, {"reason", "Error"}, {"startedAt", builder_.ago(minutes(47))},
                          {"finishedAt", builder_.ago(minutes(46))}, {"containerID", containerId + "0"}};
        containerStatus["lastState"] = object{{"terminated", terminated}};
    } else {
        containerStatus["lastState"] = object();
    }
    containerStatus["ready"] = ready;
    containerStatus["started"] = ready;
    if (plan.state != "ImagePullBackOff") {
        containerStatus["imageID"] = image.substr(0, image.find(':')) + "@sha256:" + builder_.uid() + builder_.uid();
        containerStatus["containerID"] = containerId;
    } else {
        containerStatus["imageID"] = "";
    }
    std::string readyText = ready ? "True" : "False";
    std::string finished = plan.state == "Completed" ? "PodCompleted"
                           : plan.state == "Error"   ? "PodFailed"
                           : ready                   ? ""
                                                     : "ContainersNotReady";
    status["phase"] = phase;
    const bool finishedRun = plan.state == "Completed" || plan.state == "Error";
    status["conditions"] = array{condition("PodReadyToStartContainers", finishedRun ? "False" : "True", started),
                                 condition("Initialized", "True", since, finishedRun ? "PodCompleted" : ""),
                                 condition("Ready", readyText, started, finished),
                                 condition("ContainersReady", readyText, started, finished),
                                 condition("PodScheduled", "True", since)};
    status["hostIP"] = hostIpOf(plan.node);
    status["hostIPs"] = array{object{{"ip", hostIpOf(plan.node)}}};
    std::string ip = spec.contains("hostNetwork") ? hostIpOf(plan.node) : podIp(plan.node);
    status["podIP"] = ip;
    status["podIPs"] = array{object{{"ip", ip}}};
    status["startTime"] = since;
    status["containerStatuses"] = array{containerStatus};
    p["status"] = status;
    return p;
}

object DemoScenario::successor(const PodSlot& slot, const std::string& node, const std::string& unscheduledWhy) {
    object next = slot.model;
    auto& metadata = next["metadata"].as_object();
    std::string name = slot.fixedName ? slot.podName : slot.namePrefix + builder_.suffix();
    metadata["name"] = name;
    metadata["uid"] = builder_.uid();
    metadata["creationTimestamp"] = builder_.ago(seconds(0));
    metadata.erase("resourceVersion");
    metadata.erase("deletionTimestamp");
    metadata.erase("deletionGracePeriodSeconds");
    std::string now = builder_.ago(seconds(0));
    auto& spec = next["spec"].as_object();
    if (node.empty()) {
        spec.erase("nodeName");
        next["status"] = object{{"phase", "Pending"},
                                {"conditions", array{condition("PodScheduled", "False", now, "Unschedulable", unscheduledWhy)}},
                                {"qosClass", json::text(slot.model, "status.qosClass", "BestEffort")}};
        return next;
    }
    spec["nodeName"] = node;
    auto& status = next["status"].as_object();
    status["startTime"] = now;
    status["hostIP"] = hostIpOf(node);
    status["hostIPs"] = array{object{{"ip", hostIpOf(node)}}};
    std::string ip = spec.contains("hostNetwork") ? hostIpOf(node) : podIp(node);
    status["podIP"] = ip;
    status["podIPs"] = array{object{{"ip", ip}}};
    if (auto* conditions = status.if_contains("conditions"); conditions && conditions->is_array())
        for (auto& c : conditions->as_array()) c.as_object()["lastTransitionTime"] = now;
    if (auto* statuses = status.if_contains("containerStatuses"); statuses && statuses->is_array())
        for (auto& c : statuses->as_array()) {
            auto& one = c.as_object();
            one["restartCount"] = 0;
            one["lastState"] = object();
            one["state"] = object{{"running", object{{"startedAt", now}}}};
            one["containerID"] = "containerd://" + builder_.uid() + builder_.suffix();
        }
    return next;
}

object DemoScenario::jobPod(const object& job, const std::string& node) {
    PodPlan plan;
    plan.ns = json::text(job, "metadata.namespace");
    plan.generateName = json::text(job, "metadata.name") + "-";
    plan.name = plan.generateName + builder_.suffix();
    plan.node = node;
    plan.owner = job;
    if (const auto* labels = json::findObject(job, "spec.template.metadata.labels")) plan.labels = *labels;
    if (const auto* spec = json::findObject(job, "spec.template.spec")) plan.templateSpec = *spec;
    plan.age = seconds(0);
    object made = pod(plan);
    // Started as it is made, not the few seconds later a seeded pod's history has.
    std::string now = builder_.ago(seconds(0));
    auto& status = made["status"].as_object();
    if (auto* conditions = status.if_contains("conditions"); conditions && conditions->is_array())
        for (auto& c : conditions->as_array()) c.as_object()["lastTransitionTime"] = now;
    if (auto* statuses = status.if_contains("containerStatuses"); statuses && statuses->is_array())
        for (auto& c : statuses->as_array()) c.as_object()["state"] = object{{"running", object{{"startedAt", now}}}};
    return made;
}

void DemoScenario::event(const Seeder& seed, const object& about, const std::string& type, const std::string& reason,
                         const std::string& message, seconds first, seconds last, int count, const std::string& component,
                         const std::string& host) {
    // Events about cluster-scoped objects are kept in "default".
    std::string ns = json::text(about, "metadata.namespace", "default");
    std::string name = json::text(about, "metadata.name");
    char id[20];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(builder_.below(~0ULL)));
    object e = typed("v1", "Event", builder_.meta(ns, name + "." + id, first));
    object involved;
    involved["kind"] = json::text(about, "kind");
    if (about.at("metadata").as_object().contains("namespace")) involved["namespace"] = ns;
    involved["name"] = name;
    involved["uid"] = json::text(about, "metadata.uid");
    involved["apiVersion"] = json::text(about, "apiVersion");
    involved["resourceVersion"] = json::text(about, "metadata.resourceVersion");
    if (involved["kind"] == "Pod" && component == "kubelet")
        involved["fieldPath"] = "spec.containers{" + json::text(about.at("spec").as_object().at("containers").as_array().front().as_object(), "name") + "}";
    e["involvedObject"] = involved;
    e["reason"] = reason;
    e["message"] = message;
    object source;
    source["component"] = component;
    if (!host.empty()) source["host"] = host;
    e["source"] = source;
    e["firstTimestamp"] = builder_.ago(first);
    e["lastTimestamp"] = builder_.ago(last);
    e["count"] = count;
    e["type"] = type;
    e["eventTime"] = nullptr;
    e["reportingComponent"] = component;
    e["reportingInstance"] = host;
    seed(e);
}

void DemoScenario::podEvents(const Seeder& seed, const object& pod) {
    auto age = std::chrono::duration_cast<seconds>(builder_.now() - json::parseTimestamp(json::text(pod, "metadata.creationTimestamp")).value_or(builder_.now()));
    std::string node = json::text(pod, "spec.nodeName");
    std::string ns = json::text(pod, "metadata.namespace");
    std::string name = json::text(pod, "metadata.name");
    const auto& first = pod.at("spec").at("containers").as_array().front().as_object();
    std::string containerName = json::text(first, "name");
    std::string image = json::text(first, "image");
    if (node.empty()) {
        event(seed, pod, "Warning", "FailedScheduling", json::text(pod.at("status").as_object().at("conditions").as_array().front().as_object(), "message"),
              age, minutes(3), 14, "default-scheduler");
        return;
    }
    event(seed, pod, "Normal", "Scheduled", "Successfully assigned " + ns + "/" + name + " to " + node, age, age, 1, "default-scheduler");
    const auto& status = pod.at("status").at("containerStatuses").as_array().front().as_object();
    if (json::findObject(status, "state.waiting") && json::text(status, "state.waiting.reason") == "ImagePullBackOff") {
        event(seed, pod, "Normal", "Pulling", "Pulling image \"" + image + "\"", age, minutes(4), 9, "kubelet", node);
        event(seed, pod, "Warning", "Failed", "Failed to pull image \"" + image + "\": rpc error: code = NotFound desc = failed to pull and unpack image \"" + image + "\": not found",
              age, minutes(4), 9, "kubelet", node);
        event(seed, pod, "Warning", "Failed", "Error: ImagePullBackOff", age, minutes(1), 31, "kubelet", node);
        event(seed, pod, "Normal", "BackOff", "Back-off pulling image \"" + image + "\"", age, minutes(1), 31, "kubelet", node);
        return;
    }
    event(seed, pod, "Normal", "Pulled", "Container image \"" + image + "\" already present on machine", age - seconds(2), age - seconds(2), 1, "kubelet", node);
    event(seed, pod, "Normal", "Created", "Created container: " + containerName, age - seconds(3), age - seconds(3), 1, "kubelet", node);
    event(seed, pod, "Normal", "Started", "Started container " + containerName, age - seconds(4), age - seconds(4), 1, "kubelet", node);
    if (json::text(status, "state.waiting.reason") == "CrashLoopBackOff")
        event(seed, pod, "Warning", "BackOff", "Back-off restarting failed container " + containerName + " in pod " + name + "_" + ns + "(" +
                                                   json::text(pod, "metadata.uid") + ")",
              age - seconds(60), seconds(20), 42, "kubelet", node);
}

void DemoScenario::seedNamespace(const Seeder& seed, const std::string& name, seconds age) {
    seed(typed("v1", "Namespace", builder_.meta("", name, age)));
    seed(typed("v1", "ServiceAccount", builder_.meta(name, "default", age)));
}

void DemoScenario::seedNodes(const Seeder& seed) {
    for (const auto& shape : nodeShapes) {
        std::string name = shape.name;
        nodes_.push_back(name);
        object labels = labelsOf({{"beta.kubernetes.io/arch", "amd64"}, {"beta.kubernetes.io/os", "linux"},
                                  {"kubernetes.io/arch", "amd64"}, {"kubernetes.io/hostname", name}, {"kubernetes.io/os", "linux"}});
        if (shape.controlPlane) labels["node-role.kubernetes.io/control-plane"] = "";
        object metadata = builder_.meta("", name, day * 12, labels);
        metadata["annotations"] = object{{"node.alpha.kubernetes.io/ttl", "0"}, {"volumes.kubernetes.io/controller-managed-attach-detach", "true"}};
        object n = typed("v1", "Node", metadata);
        int index = nodeIndex(name);
        object spec;
        spec["podCIDR"] = "10.244." + std::to_string(index) + ".0/24";
        spec["podCIDRs"] = array{spec["podCIDR"]};
        array taints;
        if (shape.controlPlane) taints.push_back(object{{"key", "node-role.kubernetes.io/control-plane"}, {"effect", "NoSchedule"}});
        if (!shape.ready) {
            taints.push_back(object{{"key", "node.kubernetes.io/unreachable"}, {"effect", "NoSchedule"}, {"timeAdded", builder_.ago(minutes(38))}});
            taints.push_back(object{{"key", "node.kubernetes.io/unreachable"}, {"effect", "NoExecute"}, {"timeAdded", builder_.ago(minutes(37))}});
        }
        if (shape.cordoned) {
            spec["unschedulable"] = true;
            taints.push_back(object{{"key", "node.kubernetes.io/unschedulable"}, {"effect", "NoSchedule"}, {"timeAdded", builder_.ago(hours(5))}});
        }
        if (!taints.empty()) spec["taints"] = taints;
        n["spec"] = spec;
        object status;
        object capacity{{"cpu", "8"}, {"ephemeral-storage", "102626232Ki"}, {"hugepages-2Mi", "0"}, {"memory", "32833656Ki"}, {"pods", "110"}};
        object allocatable = capacity;
        allocatable["cpu"] = "7800m";
        allocatable["memory"] = "32231256Ki";
        status["capacity"] = capacity;
        status["allocatable"] = allocatable;
        std::string heartbeat = shape.ready ? builder_.ago(seconds(25)) : builder_.ago(minutes(38));
        auto nodeCondition = [&](const char* type, const char* ok, const char* reason, const char* message) {
            object c = condition(type, shape.ready ? ok : "Unknown", builder_.ago(shape.ready ? day * 12 : minutes(37)),
                                 shape.ready ? reason : "NodeStatusUnknown",
                                 shape.ready ? message : "Kubelet stopped posting node status.");
            c["lastHeartbeatTime"] = heartbeat;
            return c;
        };
        status["conditions"] = array{
            nodeCondition("MemoryPressure", "False", "KubeletHasSufficientMemory", "kubelet has sufficient memory available"),
            nodeCondition("DiskPressure", "False", "KubeletHasNoDiskPressure", "kubelet has no disk pressure"),
            nodeCondition("PIDPressure", "False", "KubeletHasSufficientPID", "kubelet has sufficient PID available"),
            nodeCondition("Ready", "True", "KubeletReady", "kubelet is posting ready status")};
        status["addresses"] = array{object{{"type", "InternalIP"}, {"address", hostIpOf(name)}}, object{{"type", "Hostname"}, {"address", name}}};
        status["daemonEndpoints"] = parse(R"({"kubeletEndpoint":{"Port":10250}})");
        status["nodeInfo"] = object{{"machineID", builder_.uid()}, {"systemUUID", builder_.uid()}, {"bootID", builder_.uid()},
                                    {"kernelVersion", "6.1.0-28-amd64"}, {"osImage", "Debian GNU/Linux 12 (bookworm)"},
                                    {"containerRuntimeVersion", "containerd://1.7.24"}, {"kubeletVersion", "v1.36.0"},
                                    {"kubeProxyVersion", ""}, {"operatingSystem", "linux"}, {"architecture", "amd64"}};
        status["images"] = array{object{{"names", array{"docker.io/library/nginx@sha256:42e917aaa1b5bb40dd0f6f7f4f857490ac7747d7ef73b391c774a41a8b994f15", "docker.io/library/nginx:1.27"}}, {"sizeBytes", 72950520}}};
        n["status"] = status;
        auto stored = seed(n);
        nodeUids_[name] = json::text(stored, "metadata.uid");
        if (!shape.ready)
            event(seed, stored, "Normal", "NodeNotReady", "Node " + name + " status is now: NodeNotReady", minutes(37),
                  minutes(37), 1, "node-controller");
        if (&shape == &nodeShapes[0]) {
            // What k3s reports once a day while its node certificates near their end.
            event(seed, stored, "Warning", "CertificateExpirationWarning",
                  "Node certificates require attention - restart k3s on this node to trigger automatic rotation: "
                  "kube-proxy/client-kube-proxy.crt: certificate CN=system:kube-proxy will expire within 90 days",
                  day * 3, hours(5), 3, "k3s", name);
            event(seed, stored, "Warning", "CACertificateExpirationWarning",
                  "Node CA certificates require attention: server-ca.crt: certificate CN=k3s-server-ca will expire within 90 days",
                  day * 3, hours(5), 3, "k3s", name);
        }

        object lease = typed("coordination.k8s.io/v1", "Lease", builder_.meta("kube-node-lease", name, day * 12));
        lease["metadata"].as_object()["ownerReferences"] = array{object{{"apiVersion", "v1"}, {"kind", "Node"}, {"name", name}, {"uid", nodeUids_[name]}}};
        lease["spec"] = object{{"holderIdentity", name}, {"leaseDurationSeconds", 40},
                               {"renewTime", heartbeat.substr(0, 19) + ".000000Z"}};
        seed(lease);
    }
}

object DemoScenario::service(const std::string& ns, const std::string& name, const std::string& type, int port,
                             int targetPort, const std::string& clusterIp) {
    object svc = typed("v1", "Service", builder_.meta(ns, name, day * 9, labelsOf({{"app", name}})));
    object spec;
    object p{{"name", port == 443 ? "https" : "http"}, {"protocol", "TCP"}, {"port", port}, {"targetPort", targetPort}};
    if (type == "NodePort" || type == "LoadBalancer") p["nodePort"] = 30000 + port % 2768;
    spec["ports"] = array{p};
    spec["selector"] = labelsOf({{"app", name}});
    spec["clusterIP"] = clusterIp;
    spec["clusterIPs"] = array{clusterIp};
    spec["type"] = type;
    spec["sessionAffinity"] = "None";
    spec["ipFamilies"] = array{"IPv4"};
    spec["ipFamilyPolicy"] = "SingleStack";
    spec["internalTrafficPolicy"] = "Cluster";
    if (type != "ClusterIP") spec["externalTrafficPolicy"] = "Cluster";
    svc["spec"] = spec;
    object status;
    status["loadBalancer"] = type == "LoadBalancer" ? parse(R"({"ingress":[{"ip":"192.168.49.241","ipMode":"VIP"}]})").as_object() : object();
    svc["status"] = status;
    return svc;
}

std::vector<object> DemoScenario::deployment(const Seeder& seed, const std::string& ns, const std::string& app,
                                             const std::vector<std::string>& images, std::vector<std::string> states,
                                             std::vector<std::string> podNodes) {
    auto replicas = static_cast<int>(states.size());
    int ready = static_cast<int>(std::count(states.begin(), states.end(), "Running"));
    int revision = static_cast<int>(images.size());
    object appLabels = labelsOf({{"app", app}});
    object metadata = builder_.meta(ns, app, day * 9, appLabels);
    metadata["generation"] = revision;
    metadata["annotations"] = object{{"deployment.kubernetes.io/revision", std::to_string(revision)}};
    object d = typed("apps/v1", "Deployment", metadata);
    object spec;
    spec["replicas"] = replicas;
    spec["selector"] = selector(appLabels);
    spec["template"] = podTemplate(appLabels, app, images.back(), app == "ledger" ? 8443 : 8080);
    if (app == "web") mountConfiguration(spec["template"].as_object());
    spec["strategy"] = parse(R"({"type":"RollingUpdate","rollingUpdate":{"maxUnavailable":"25%","maxSurge":"25%"}})");
    spec["revisionHistoryLimit"] = 10;
    spec["progressDeadlineSeconds"] = 600;
    d["spec"] = spec;
    object status;
    status["observedGeneration"] = revision;
    status["replicas"] = replicas;
    status["updatedReplicas"] = replicas;
    status["readyReplicas"] = ready;
    status["availableReplicas"] = ready;
    if (ready < replicas) status["unavailableReplicas"] = replicas - ready;
    std::string changed = builder_.ago(hours(6));
    status["conditions"] = array{
        condition("Available", ready == replicas ? "True" : "False", changed,
                  ready == replicas ? "MinimumReplicasAvailable" : "MinimumReplicasUnavailable",
                  ready == replicas ? "Deployment has minimum availability." : "Deployment does not have minimum availability."),
        condition("Progressing", "True", changed, "NewReplicaSetAvailable", "ReplicaSet has successfully progressed.")};
    d["status"] = status;
    auto stored = seed(d);

    std::vector<object> pods;
    std::string previousRs;
    for (int r = 1; r <= revision; ++r) {
        bool current = r == revision;
        std::string hash = hashOfTemplate(builder_);
        std::string rsName = app + "-" + hash;
        object labels = appLabels;
        labels["pod-template-hash"] = hash;
        object rsMeta = builder_.meta(ns, rsName, current ? hours(6) : day * 9, labels);
        rsMeta["annotations"] = object{{"deployment.kubernetes.io/desired-replicas", std::to_string(replicas)},
                                       {"deployment.kubernetes.io/max-replicas", std::to_string(replicas + 1)},
                                       {"deployment.kubernetes.io/revision", std::to_string(r)}};
        if (r > 1)
            rsMeta["annotations"].as_object()["kubernetes.io/change-cause"] =
                "kubectl set image deployment/" + app + " " + app + "=" + images[static_cast<std::size_t>(r - 1)];
        rsMeta["ownerReferences"] = array{ownerOf(stored)};
        object rs = typed("apps/v1", "ReplicaSet", rsMeta);
        object rsSpec;
        int desired = current ? replicas : 0;
        rsSpec["replicas"] = desired;
        rsSpec["selector"] = selector(labels);
        rsSpec["template"] = podTemplate(labels, app, images[static_cast<std::size_t>(r - 1)], app == "ledger" ? 8443 : 8080);
        if (app == "web") mountConfiguration(rsSpec["template"].as_object());
        rs["spec"] = rsSpec;
        object rsStatus;
        rsStatus["replicas"] = desired;
        rsStatus["fullyLabeledReplicas"] = desired;
        rsStatus["readyReplicas"] = current ? ready : 0;
        rsStatus["availableReplicas"] = current ? ready : 0;
        rsStatus["observedGeneration"] = current ? 1 : 2;
        rs["status"] = rsStatus;
        auto storedRs = seed(rs);
        if (!current) {
            previousRs = rsName;
            continue;
        }
        event(seed, stored, "Normal", "ScalingReplicaSet",
              "Scaled up replica set " + rsName + " from 0 to " + std::to_string(replicas), hours(6), hours(6), 1,
              "deployment-controller");
        for (std::size_t i = 0; i < states.size(); ++i) {
            PodPlan plan;
            plan.ns = ns;
            plan.generateName = rsName + "-";
            plan.name = plan.generateName + builder_.suffix();
            plan.node = states[i] == "Pending" ? "" : podNodes[i % podNodes.size()];
            plan.owner = storedRs;
            plan.labels = labels;
            plan.templateSpec = rsSpec["template"].at("spec").as_object();
            plan.state = states[i];
            plan.restarts = states[i] == "CrashLoopBackOff" ? 7 : 0;
            plan.age = hours(6) - seconds(static_cast<long long>(i) * 7);
            auto storedPod = seed(pod(plan));
            podEvents(seed, storedPod);
            pods.push_back(storedPod);
            if (states[i] == "Running") slots_.push_back({ns, plan.name, plan.generateName, false, storedPod});
        }
    }
    if (!previousRs.empty())
        event(seed, stored, "Normal", "ScalingReplicaSet",
              "Scaled down replica set " + previousRs + " from " + std::to_string(replicas) + " to 0", hours(6) - seconds(40),
              hours(6) - seconds(40), 1, "deployment-controller");
    return pods;
}

void DemoScenario::statefulSet(const Seeder& seed) {
    const std::string ns = "payments";
    object appLabels = labelsOf({{"app", "postgres"}});
    object s = typed("apps/v1", "StatefulSet", builder_.meta(ns, "postgres", day * 11, appLabels));
    s["metadata"].as_object()["generation"] = 1;
    std::string revision = "postgres-" + hashOfTemplate(builder_).substr(0, 9);
    object spec;
    spec["replicas"] = 2;
    spec["serviceName"] = "postgres";
    spec["selector"] = selector(appLabels);
    object tmpl = podTemplate(appLabels, "postgres", "postgres:16.6", 5432);
    auto& containerSpec = tmpl["spec"].as_object()["containers"].as_array().front().as_object();
    containerSpec["ports"].as_array().front().as_object()["name"] = "postgres";
    containerSpec["env"] = parse(R"([{"name":"PGDATA","value":"/var/lib/postgresql/data/pgdata"},
        {"name":"POSTGRES_PASSWORD","valueFrom":{"secretKeyRef":{"name":"ledger-db","key":"password"}}}])");
    containerSpec["volumeMounts"] = parse(R"([{"name":"data","mountPath":"/var/lib/postgresql/data"}])");
    spec["template"] = tmpl;
    spec["volumeClaimTemplates"] = parse(R"([{"apiVersion":"v1","kind":"PersistentVolumeClaim","metadata":{"name":"data"},
        "spec":{"accessModes":["ReadWriteOnce"],"resources":{"requests":{"storage":"10Gi"}},"storageClassName":"standard",
        "volumeMode":"Filesystem"}}])");
    spec["podManagementPolicy"] = "OrderedReady";
    spec["updateStrategy"] = parse(R"({"type":"RollingUpdate","rollingUpdate":{"partition":0}})");
    spec["persistentVolumeClaimRetentionPolicy"] = parse(R"({"whenDeleted":"Retain","whenScaled":"Retain"})");
    s["spec"] = spec;
    s["status"] = object{{"observedGeneration", 1}, {"replicas", 2}, {"readyReplicas", 2}, {"currentReplicas", 2},
                         {"updatedReplicas", 2}, {"availableReplicas", 2}, {"currentRevision", revision},
                         {"updateRevision", revision}, {"collisionCount", 0}};
    auto stored = seed(s);
    object headless = service(ns, "postgres", "ClusterIP", 5432, 5432, "None");
    headless["spec"].as_object()["clusterIPs"] = array{"None"};
    seed(headless);

    for (int i = 0; i < 2; ++i) {
        std::string index = std::to_string(i);
        std::string claimName = "data-postgres-" + index;
        object claimMeta = builder_.meta(ns, claimName, day * 11, appLabels);
        claimMeta["annotations"] = object{{"pv.kubernetes.io/bind-completed", "yes"}, {"pv.kubernetes.io/bound-by-controller", "yes"},
                                          {"volume.beta.kubernetes.io/storage-provisioner", "rancher.io/local-path"},
                                          {"volume.kubernetes.io/storage-provisioner", "rancher.io/local-path"},
                                          {"volume.kubernetes.io/selected-node", i ? "worker-3" : "worker-1"}};
        claimMeta["finalizers"] = array{"kubernetes.io/pvc-protection"};
        std::string claimUid = json::text(claimMeta, "uid");
        std::string volumeName = "pvc-" + claimUid;
        object claim = typed("v1", "PersistentVolumeClaim", claimMeta);
        claim["spec"] = object{{"accessModes", array{"ReadWriteOnce"}}, {"resources", parse(R"({"requests":{"storage":"10Gi"}})")},
                               {"storageClassName", "standard"}, {"volumeMode", "Filesystem"}, {"volumeName", volumeName}};
        claim["status"] = object{{"phase", "Bound"}, {"accessModes", array{"ReadWriteOnce"}}, {"capacity", object{{"storage", "10Gi"}}}};
        auto storedClaim = seed(claim);

        object volumeMeta = builder_.meta("", volumeName, day * 11);
        volumeMeta["annotations"] = object{{"pv.kubernetes.io/provisioned-by", "rancher.io/local-path"}};
        volumeMeta["finalizers"] = array{"kubernetes.io/pv-protection"};
        object volume = typed("v1", "PersistentVolume", volumeMeta);
        object claimRef{{"apiVersion", "v1"}, {"kind", "PersistentVolumeClaim"}, {"namespace", ns}, {"name", claimName},
                        {"uid", claimUid}, {"resourceVersion", json::text(storedClaim, "metadata.resourceVersion")}};
        std::string node = i ? "worker-3" : "worker-1";
        volume["spec"] = object{{"capacity", object{{"storage", "10Gi"}}}, {"accessModes", array{"ReadWriteOnce"}},
                                {"claimRef", claimRef}, {"persistentVolumeReclaimPolicy", "Delete"},
                                {"storageClassName", "standard"}, {"volumeMode", "Filesystem"},
                                {"hostPath", object{{"path", "/var/local-path-provisioner/" + volumeName + "_" + ns + "_" + claimName},
                                                    {"type", "DirectoryOrCreate"}}},
                                {"nodeAffinity", parse(R"({"required":{"nodeSelectorTerms":[{"matchExpressions":[{"key":"kubernetes.io/hostname","operator":"In","values":[")" + node + R"("]}]}]}})")}};
        volume["status"] = object{{"phase", "Bound"}, {"lastPhaseTransitionTime", builder_.ago(day * 11)}};
        seed(volume);

        PodPlan plan;
        plan.ns = ns;
        plan.name = "postgres-" + index;
        plan.node = node;
        plan.owner = stored;
        plan.labels = appLabels;
        plan.labels["apps.kubernetes.io/pod-index"] = index;
        plan.labels["controller-revision-hash"] = revision;
        plan.labels["statefulset.kubernetes.io/pod-name"] = plan.name;
        plan.templateSpec = tmpl["spec"].as_object();
        plan.templateSpec["hostname"] = plan.name;
        plan.templateSpec["subdomain"] = "postgres";
        plan.volumes[std::string("data")] = claimName;
        plan.age = day * 2 - minutes(i * 3);
        auto storedPod = seed(pod(plan));
        podEvents(seed, storedPod);
        slots_.push_back({ns, plan.name, "", true, storedPod});
    }
}

void DemoScenario::daemonSet(const Seeder& seed, const std::string& ns, const std::string& app, const std::string& image) {
    object appLabels = labelsOf({{"app", app}});
    object d = typed("apps/v1", "DaemonSet", builder_.meta(ns, app, day * 12, appLabels));
    d["metadata"].as_object()["generation"] = 1;
    object tmpl = podTemplate(appLabels, app, image, app == "node-exporter" ? 9100 : 0);
    tmpl["spec"].as_object()["hostNetwork"] = true;
    tmpl["spec"].as_object()["tolerations"] = parse(R"([{"operator":"Exists"}])");
    object spec;
    spec["selector"] = selector(appLabels);
    spec["template"] = tmpl;
    spec["updateStrategy"] = parse(R"({"type":"RollingUpdate","rollingUpdate":{"maxUnavailable":1,"maxSurge":0}})");
    spec["revisionHistoryLimit"] = 10;
    d["spec"] = spec;
    auto count = static_cast<int>(std::size(nodeShapes));
    int ready = static_cast<int>(std::count_if(std::begin(nodeShapes), std::end(nodeShapes), [](const NodeShape& n) { return n.ready; }));
    d["status"] = object{{"currentNumberScheduled", count}, {"desiredNumberScheduled", count}, {"numberAvailable", ready},
                         {"numberMisscheduled", 0}, {"numberReady", ready}, {"numberUnavailable", count - ready},
                         {"observedGeneration", 1}, {"updatedNumberScheduled", count}};
    auto stored = seed(d);
    std::string hash = hashOfTemplate(builder_).substr(0, 9);
    for (const auto& shape : nodeShapes) {
        PodPlan plan;
        plan.ns = ns;
        plan.generateName = app + "-";
        plan.name = plan.generateName + builder_.suffix();
        plan.node = shape.name;
        plan.owner = stored;
        plan.labels = appLabels;
        plan.labels["controller-revision-hash"] = hash;
        plan.labels["pod-template-generation"] = "1";
        plan.templateSpec = tmpl["spec"].as_object();
        plan.templateSpec["affinity"] = parse(R"({"nodeAffinity":{"requiredDuringSchedulingIgnoredDuringExecution":{"nodeSelectorTerms":[{"matchFields":[{"key":"metadata.name","operator":"In","values":[")" + std::string(shape.name) + R"("]}]}]}}})");
        plan.age = day * 12 - minutes(nodeIndex(shape.name));
        auto made = pod(plan);
        if (!shape.ready) {
            // The node stopped reporting: the pod's status is what it said last, and it is no longer ready.
            for (auto& c : made["status"].as_object()["conditions"].as_array())
                if (json::text(c.as_object(), "type") == "Ready") c.as_object()["status"] = "False";
        }
        auto storedPod = seed(made);
        if (shape.ready) slots_.push_back({ns, plan.name, plan.generateName, false, storedPod});
    }
}

void DemoScenario::cronJob(const Seeder& seed) {
    const std::string ns = "payments";
    object appLabels = labelsOf({{"app", "nightly-report"}});
    object c = typed("batch/v1", "CronJob", builder_.meta(ns, "nightly-report", day * 10, appLabels));
    c["metadata"].as_object()["generation"] = 1;
    object jobTemplate = podTemplate(appLabels, "report", "registry.example.com/ledger-report:0.9.1", 0);
    jobTemplate["spec"].as_object()["restartPolicy"] = "OnFailure";
    object jobSpec{{"backoffLimit", 6}, {"completions", 1}, {"parallelism", 1}, {"template", jobTemplate}};
    c["spec"] = object{{"schedule", "0 2 * * *"}, {"timeZone", "Etc/UTC"}, {"concurrencyPolicy", "Forbid"}, {"suspend", false},
                       {"successfulJobsHistoryLimit", 3}, {"failedJobsHistoryLimit", 1},
                       {"jobTemplate", object{{"metadata", object()}, {"spec", jobSpec}}}};
    // The last two runs: two and one days ago at 02:00, as far as the clock's day allows.
    auto now = builder_.now();
    auto midnight = std::chrono::floor<std::chrono::days>(now);
    c["status"] = object{{"lastScheduleTime", json::timestamp(midnight - day + hours(2))},
                         {"lastSuccessfulTime", json::timestamp(midnight - day + hours(2) + minutes(2))}};
    auto stored = seed(c);
    for (int run = 2; run >= 1; --run) {
        auto scheduled = midnight - day * run + hours(2);
        auto age = std::chrono::duration_cast<seconds>(now - scheduled);
        std::string name = "nightly-report-" + std::to_string(std::chrono::duration_cast<minutes>(scheduled.time_since_epoch()).count());
        std::string controllerUid = builder_.uid();
        object jobLabels = labelsOf({{"batch.kubernetes.io/controller-uid", controllerUid}, {"batch.kubernetes.io/job-name", name},
                                     {"controller-uid", controllerUid}, {"job-name", name}});
        object metadata = builder_.meta(ns, name, age, jobLabels);
        metadata["uid"] = controllerUid;
        metadata["ownerReferences"] = array{ownerOf(stored)};
        metadata["annotations"] = object{{"batch.kubernetes.io/cronjob-scheduled-timestamp", json::timestamp(scheduled)}};
        object job = typed("batch/v1", "Job", metadata);
        object spec = jobSpec;
        object podLabels = jobLabels;
        for (const auto& [key, value] : appLabels) podLabels[key] = value;
        spec["template"].as_object()["metadata"].as_object()["labels"] = podLabels;
        spec["selector"] = selector(object{{"batch.kubernetes.io/controller-uid", controllerUid}});
        spec["completionMode"] = "NonIndexed";
        spec["suspend"] = false;
        job["spec"] = spec;
        std::string started = json::timestamp(scheduled);
        std::string completed = json::timestamp(scheduled + seconds(104));
        job["status"] = object{{"startTime", started}, {"completionTime", completed}, {"succeeded", 1}, {"ready", 0}, {"terminating", 0},
                               {"uncountedTerminatedPods", object()},
                               {"conditions", array{condition("SuccessCriteriaMet", "True", completed),
                                                    condition("Complete", "True", completed)}}};
        for (auto& cond : job["status"].as_object()["conditions"].as_array()) cond.as_object()["lastProbeTime"] = completed;
        auto storedJob = seed(job);
        event(seed, stored, "Normal", "SuccessfulCreate", "Created job " + name, age, age, 1, "cronjob-controller");
        event(seed, stored, "Normal", "SawCompletedJob", "Saw completed job: " + name + ", condition: Complete", age - seconds(104),
              age - seconds(104), 1, "cronjob-controller");

        PodPlan plan;
        plan.ns = ns;
        plan.generateName = name + "-";
        plan.name = plan.generateName + builder_.suffix();
        plan.node = run == 2 ? "worker-1" : "worker-3";
        plan.owner = storedJob;
        plan.labels = podLabels;
        plan.templateSpec = spec["template"].at("spec").as_object();
        plan.state = "Completed";
        plan.age = age;
        auto storedPod = seed(pod(plan));
        podEvents(seed, storedPod);
        event(seed, storedJob, "Normal", "SuccessfulCreate", "Created pod: " + plan.name, age, age, 1, "job-controller");
        event(seed, storedJob, "Normal", "Completed", "Job completed", age - seconds(104), age - seconds(104), 1, "job-controller");
    }
}

void DemoScenario::minutelyCronJob(const Seeder& seed) {
    // The churn's Job a minute: the cluster's CronJob controller runs it once churn starts.
    object appLabels = labelsOf({{"app", "cache-warmer"}});
    object c = typed("batch/v1", "CronJob", builder_.meta("shop", "cache-warmer", day * 9, appLabels));
    c["metadata"].as_object()["generation"] = 1;
    object jobTemplate = podTemplate(appLabels, "warm", "busybox:1.36", 0);
    auto& templateSpec = jobTemplate["spec"].as_object();
    templateSpec["restartPolicy"] = "Never";
    templateSpec["containers"].as_array().front().as_object()["command"] =
        array{"sh", "-c", "wget -qO- http://web/ >/dev/null && echo cache warmed"};
    object jobSpec{{"backoffLimit", 2}, {"template", jobTemplate}};
    c["spec"] = object{{"schedule", "*/1 * * * *"}, {"concurrencyPolicy", "Allow"}, {"suspend", false},
                       {"successfulJobsHistoryLimit", 3}, {"failedJobsHistoryLimit", 1},
                       {"jobTemplate", object{{"metadata", object{{"labels", appLabels}}}, {"spec", jobSpec}}}};
    c["status"] = object();
    seed(c);
}

void DemoScenario::failedJob(const Seeder& seed) {
    // A schema migration that gave up: every retry exited 1, as the pods it leaves show.
    const std::string ns = "payments";
    const std::string name = "ledger-migrate";
    const seconds age = hours(5);
    std::string controllerUid = builder_.uid();
    object jobLabels = labelsOf({{"batch.kubernetes.io/controller-uid", controllerUid}, {"batch.kubernetes.io/job-name", name},
                                 {"controller-uid", controllerUid}, {"job-name", name}});
    object metadata = builder_.meta(ns, name, age, labelsOf({{"app", name}}));
    metadata["uid"] = controllerUid;
    object job = typed("batch/v1", "Job", metadata);
    object podLabels = jobLabels;
    podLabels["app"] = name;
    object jobTemplate = podTemplate(podLabels, "migrate", "registry.example.com/ledger-migrate:0.9.1", 0);
    auto& templateSpec = jobTemplate["spec"].as_object();
    templateSpec["restartPolicy"] = "Never";
    templateSpec["containers"].as_array().front().as_object()["args"] = array{"--to", "2024-11-ledger-v3"};
    job["spec"] = object{{"backoffLimit", 2}, {"completions", 1}, {"parallelism", 1}, {"completionMode", "NonIndexed"},
                         {"suspend", false}, {"selector", selector(object{{"batch.kubernetes.io/controller-uid", controllerUid}})},
                         {"template", jobTemplate}};
    const seconds failedAgo = age - minutes(3);
    std::string started = builder_.ago(age);
    std::string failedAt = builder_.ago(failedAgo);
    job["status"] = object{{"startTime", started}, {"failed", 3}, {"ready", 0}, {"terminating", 0},
                           {"uncountedTerminatedPods", object()},
                           {"conditions", array{condition("FailureTarget", "True", failedAt, "BackoffLimitExceeded",
                                                          "Job has reached the specified backoff limit"),
                                                condition("Failed", "True", failedAt, "BackoffLimitExceeded",
                                                          "Job has reached the specified backoff limit")}}};
    for (auto& cond : job["status"].as_object()["conditions"].as_array()) cond.as_object()["lastProbeTime"] = failedAt;
    auto storedJob = seed(job);
    for (int attempt = 0; attempt < 3; ++attempt) {
        PodPlan plan;
        plan.ns = ns;
        plan.generateName = name + "-";
        plan.name = plan.generateName + builder_.suffix();
        plan.node = attempt == 1 ? "worker-3" : "worker-1";
        plan.owner = storedJob;
        plan.labels = podLabels;
        plan.templateSpec = templateSpec;
        plan.state = "Error";
        plan.age = age - minutes(attempt);
        auto storedPod = seed(pod(plan));
        podEvents(seed, storedPod);
        event(seed, storedJob, "Normal", "SuccessfulCreate", "Created pod: " + plan.name, plan.age, plan.age, 1, "job-controller");
    }
    event(seed, storedJob, "Warning", "BackoffLimitExceeded", "Job has reached the specified backoff limit", failedAgo, failedAgo, 1,
          "job-controller");
}

void DemoScenario::seed(const Seeder& seed) {
    // Every Service gets the slice its selector's pods make, once they all exist.
    std::vector<object> pods;
    std::vector<object> services;
    seedObjects([&](object o) {
        auto stored = seed(std::move(o));
        const auto kind = json::text(stored, "kind");
        if (kind == "Pod") pods.push_back(stored);
        if (kind == "Service") services.push_back(stored);
        return stored;
    });
    for (const auto& service : services)
        if (auto slice = endpointSliceOf(service, pods, builder_)) seed(std::move(*slice));
}

void DemoScenario::seedObjects(const Seeder& seed) {
    seedNamespace(seed, "default", day * 12);
    seedNamespace(seed, "kube-system", day * 12);
    seedNamespace(seed, "kube-public", day * 12);
    seedNamespace(seed, "kube-node-lease", day * 12);
    seedNamespace(seed, "shop", day * 9);
    seedNamespace(seed, "payments", day * 11);
    seedNamespace(seed, "monitoring", day * 12);
    seedNodes(seed);

    object cluster = typed("storage.k8s.io/v1", "StorageClass", builder_.meta("", "standard", day * 12));
    cluster["metadata"].as_object()["annotations"] = object{{"storageclass.kubernetes.io/is-default-class", "true"}};
    cluster["provisioner"] = "rancher.io/local-path";
    cluster["reclaimPolicy"] = "Delete";
    cluster["volumeBindingMode"] = "WaitForFirstConsumer";
    seed(cluster);
    object ingressClass = typed("networking.k8s.io/v1", "IngressClass", builder_.meta("", "nginx", day * 12));
    ingressClass["spec"] = object{{"controller", "k8s.io/ingress-nginx"}};
    seed(ingressClass);

    // kube-system: DNS and a proxy on every node.
    deployment(seed, "kube-system", "coredns", {"registry.k8s.io/coredns/coredns:v1.11.3"}, {"Running", "Running"},
               {"control-plane", "worker-1"});
    seed(service("kube-system", "kube-dns", "ClusterIP", 53, 53, "10.96.0.10"));
    daemonSet(seed, "kube-system", "kube-proxy", "registry.k8s.io/kube-proxy:v1.36.0");
    object info = typed("v1", "ConfigMap", builder_.meta("kube-public", "cluster-info", day * 12));
    info["data"] = object{{"kubeconfig", "apiVersion: v1\nclusters:\n- cluster:\n    server: https://control-plane:6443\n  name: \"\"\n"
                                         "contexts: null\ncurrent-context: \"\"\nkind: Config\npreferences: {}\nusers: null\n"}};
    seed(info);

    // default: what a newcomer's first table shows.
    deployment(seed, "default", "hello", {"registry.example.com/hello:1.1.0", "registry.example.com/hello:1.2.0"},
               {"Running", "Running"}, {"worker-1", "worker-3"});
    seed(service("default", "hello", "ClusterIP", 80, 8080, "10.96.23.181"));
    object settings = typed("v1", "ConfigMap", builder_.meta("default", "hello-settings", day * 8));
    settings["data"] = object{{"GREETING", "Hello from the demo cluster"}, {"LOG_LEVEL", "info"}};
    seed(settings);

    // shop: a web front, an API that keeps crashing, an ingress, quotas.
    deployment(seed, "shop", "web", {"nginx:1.25", "nginx:1.27"}, {"Running", "Running", "Running"}, {"worker-1", "worker-3"});
    deployment(seed, "shop", "api", {"registry.example.com/shop-api:2.3.0"}, {"Running", "CrashLoopBackOff"}, {"worker-3", "worker-1"});
    seed(service("shop", "web", "ClusterIP", 80, 8080, "10.96.41.7"));
    seed(service("shop", "api", "NodePort", 8080, 8080, "10.96.52.19"));
    object ingress = typed("networking.k8s.io/v1", "Ingress", builder_.meta("shop", "shop", day * 9));
    ingress["metadata"].as_object()["annotations"] = object{{"nginx.ingress.kubernetes.io/ssl-redirect", "true"}};
    ingress["spec"] = parse(R"({"ingressClassName":"nginx","tls":[{"hosts":["shop.example.com"],"secretName":"web-tls"}],
        "rules":[{"host":"shop.example.com","http":{"paths":[
          {"path":"/","pathType":"Prefix","backend":{"service":{"name":"web","port":{"number":80}}}},
          {"path":"/api","pathType":"Prefix","backend":{"service":{"name":"api","port":{"number":8080}}}}]}}]})");
    ingress["status"] = parse(R"({"loadBalancer":{"ingress":[{"ip":"192.168.49.240"}]}})");
    seed(ingress);
    object webConfig = typed("v1", "ConfigMap", builder_.meta("shop", "web-config", day * 9, labelsOf({{"app", "web"}})));
    webConfig["data"] = object{{"nginx.conf", "server {\n    listen 8080;\n    location / { root /usr/share/nginx/html; }\n"
                                              "    location /api/ { proxy_pass http://api:8080/; }\n}\n"},
                               {"LOG_LEVEL", "info"}};
    seed(webConfig);
    object tls = typed("v1", "Secret", builder_.meta("shop", "web-tls", day * 9));
    tls["type"] = "kubernetes.io/tls";
    tls["data"] = object{{"tls.crt", json::base64("-----BEGIN CERTIFICATE-----\nMIIBdemo\n-----END CERTIFICATE-----\n")},
                         {"tls.key", json::base64("-----BEGIN PRIVATE KEY-----\nMIIBdemo\n-----END PRIVATE KEY-----\n")}};
    seed(tls);
    object quota = typed("v1", "ResourceQuota", builder_.meta("shop", "shop-quota", day * 9));
    object hard{{"limits.memory", "4Gi"}, {"persistentvolumeclaims", "4"}, {"pods", "20"}, {"requests.cpu", "4"},
                {"requests.memory", "8Gi"}, {"services", "10"}};
    quota["spec"] = object{{"hard", hard}};
    quota["status"] = object{{"hard", hard}, {"used", object{{"limits.memory", "1280Mi"}, {"persistentvolumeclaims", "0"}, {"pods", "5"},
                                                            {"requests.cpu", "500m"}, {"requests.memory", "640Mi"}, {"services", "2"}}}};
    seed(quota);
    object limits = typed("v1", "LimitRange", builder_.meta("shop", "shop-limits", day * 9));
    limits["spec"] = parse(R"({"limits":[{"type":"Container","default":{"cpu":"500m","memory":"512Mi"},
        "defaultRequest":{"cpu":"100m","memory":"128Mi"},"max":{"cpu":"2","memory":"2Gi"},"min":{"cpu":"10m","memory":"16Mi"}}]})");
    seed(limits);

    // payments: a ledger that cannot start, its database, the nightly report.
    deployment(seed, "payments", "ledger", {"registry.example.com/ledger:0.9.1"}, {"Pending", "ImagePullBackOff"}, {"worker-1"});
    seed(service("payments", "ledger", "LoadBalancer", 443, 8443, "10.96.112.30"));
    object db = typed("v1", "Secret", builder_.meta("payments", "ledger-db", day * 11));
    db["type"] = "Opaque";
    db["data"] = object{{"username", json::base64("ledger")}, {"password", json::base64("s3cr3t")}};
    seed(db);
    statefulSet(seed);
    cronJob(seed);
    minutelyCronJob(seed);
    failedJob(seed);
    object paymentsQuota = typed("v1", "ResourceQuota", builder_.meta("payments", "payments-quota", day * 11));
    object paymentsHard{{"persistentvolumeclaims", "5"}, {"requests.storage", "100Gi"}, {"pods", "10"}};
    paymentsQuota["spec"] = object{{"hard", paymentsHard}};
    paymentsQuota["status"] = object{{"hard", paymentsHard}, {"used", object{{"persistentvolumeclaims", "3"}, {"requests.storage", "25Gi"}, {"pods", "6"}}}};
    seed(paymentsQuota);
    // A claim whose deletion waits for the pod that no longer exists to let go of it, as they do.
    object exports = typed("v1", "PersistentVolumeClaim", builder_.meta("payments", "old-exports", day * 11));
    exports["metadata"].as_object()["finalizers"] = array{"kubernetes.io/pvc-protection"};
    exports["spec"] = object{{"accessModes", array{"ReadWriteOnce"}}, {"resources", parse(R"({"requests":{"storage":"5Gi"}})")},
                             {"storageClassName", "standard"}, {"volumeMode", "Filesystem"}};
    exports["status"] = object{{"phase", "Pending"}};
    seed(exports);
    deleting_.push_back({"v1", "PersistentVolumeClaim", "payments", "old-exports"});

    // monitoring: dashboards and an exporter on every node.
    deployment(seed, "monitoring", "grafana", {"grafana/grafana:11.3.0"}, {"Running"}, {"worker-1"});
    seed(service("monitoring", "grafana", "ClusterIP", 3000, 3000, "10.96.87.3"));
    daemonSet(seed, "monitoring", "node-exporter", "quay.io/prometheus/node-exporter:v1.8.2");
    object dashboards = typed("v1", "ConfigMap", builder_.meta("monitoring", "grafana-dashboards", day * 12));
    dashboards["data"] = object{{"cluster.json", R"({"title":"Cluster","panels":[{"type":"timeseries","title":"CPU"}]})"}};
    seed(dashboards);

    // A custom resource, one of them stuck on its finalizer.
    seed(parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"widgets.example.com"},
        "spec":{"group":"example.com","scope":"Namespaced",
          "names":{"plural":"widgets","singular":"widget","kind":"Widget","shortNames":["wd"]},
          "versions":[{"name":"v1","served":true,"storage":true,
            "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}},
            "subresources":{"status":{}},
            "additionalPrinterColumns":[
              {"name":"Size","type":"string","jsonPath":".spec.size"},
              {"name":"Ready","type":"boolean","jsonPath":".status.ready"},
              {"name":"Age","type":"date","jsonPath":".metadata.creationTimestamp"}]}]}})").as_object());
    object blue = typed("example.com/v1", "Widget", builder_.meta("shop", "blue", day * 4));
    blue["spec"] = object{{"size", "large"}};
    blue["status"] = object{{"ready", true}};
    seed(blue);
    object green = typed("example.com/v1", "Widget", builder_.meta("shop", "green", day * 4));
    green["metadata"].as_object()["finalizers"] = array{"example.com/cleanup"};
    green["spec"] = object{{"size", "small"}};
    green["status"] = object{{"ready", false}};
    seed(green);
    deleting_.push_back({"example.com/v1", "Widget", "shop", "green"});

    portBackends_ = seedCertificateEstate(seed, builder_);
    seedDemoHelmReleases(seed, builder_);
}

}  // namespace kubetest
