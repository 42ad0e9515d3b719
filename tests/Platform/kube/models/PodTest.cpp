#include "Platform/kube/models/Pod.h"

#include "Platform/kube/models/DecodingError.h"
#include "Platform/kube/models/JsonFields.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::kube::ContainerPort;
using dorvane::kube::DecodingError;
using dorvane::kube::formatIso8601;
using dorvane::kube::Pod;
using dorvane::kube::PodList;

namespace {

// A pod as `kubectl get pod -o json` prints it for a Deployment's pod with a sidecar and a restart.
constexpr const char* webPod = R"({
  "apiVersion": "v1", "kind": "Pod",
  "metadata": {
    "name": "web-7d4b9c8f5-x2k9q", "generateName": "web-7d4b9c8f5-", "namespace": "shop",
    "uid": "0b6f3c1e-4a7d-4c55-9a39-2f1d8e7c6b5a", "resourceVersion": "48213",
    "creationTimestamp": "2024-09-18T14:06:40Z",
    "labels": {"app": "web", "pod-template-hash": "7d4b9c8f5"},
    "ownerReferences": [{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-7d4b9c8f5",
                         "uid": "5e1d2c3b-0000-4000-8000-000000000001", "controller": true,
                         "blockOwnerDeletion": true}]
  },
  "spec": {
    "initContainers": [{"name": "log-shipper", "image": "fluent/fluent-bit:3.1", "restartPolicy": "Always"}],
    "containers": [{
      "name": "web", "image": "nginx:1.27", "imagePullPolicy": "IfNotPresent",
      "command": ["nginx"], "args": ["-g", "daemon off;"],
      "ports": [{"containerPort": 8080, "name": "http", "protocol": "TCP"}, {"containerPort": 9090}],
      "env": [
        {"name": "MODE", "value": "production"},
        {"name": "DB_PASSWORD", "valueFrom": {"secretKeyRef": {"name": "db", "key": "password"}}},
        {"name": "THEME", "valueFrom": {"configMapKeyRef": {"name": "ui", "key": "theme", "optional": true}}},
        {"name": "POD_IP", "valueFrom": {"fieldRef": {"apiVersion": "v1", "fieldPath": "status.podIP"}}},
        {"name": "CPU_LIMIT", "valueFrom": {"resourceFieldRef": {"resource": "limits.cpu", "divisor": "1m"}}}
      ],
      "resources": {"limits": {"cpu": "500m", "memory": "256Mi"}, "requests": {"cpu": "250m", "memory": "128Mi"}},
      "volumeMounts": [{"name": "config", "mountPath": "/etc/nginx/conf.d", "readOnly": true},
                       {"name": "kube-api-access-5tq8n", "mountPath": "/var/run/secrets/kubernetes.io/serviceaccount",
                        "readOnly": true}],
      "terminationMessagePath": "/dev/termination-log", "terminationMessagePolicy": "File"
    }],
    "nodeName": "worker-1", "serviceAccountName": "default", "restartPolicy": "Always",
    "schedulerName": "default-scheduler", "priority": 0, "terminationGracePeriodSeconds": 30,
    "nodeSelector": {"kubernetes.io/os": "linux"},
    "tolerations": [{"key": "node.kubernetes.io/not-ready", "operator": "Exists", "effect": "NoExecute",
                     "tolerationSeconds": 300}],
    "volumes": [{"name": "config", "configMap": {"name": "web-config", "defaultMode": 420}}],
    "securityContext": {}, "dnsPolicy": "ClusterFirst", "enableServiceLinks": true
  },
  "status": {
    "phase": "Running", "hostIP": "10.0.0.11", "podIP": "10.244.1.17", "qosClass": "Burstable",
    "podIPs": [{"ip": "10.244.1.17"}], "startTime": "2024-09-18T14:06:40Z",
    "conditions": [
      {"type": "Initialized", "status": "True", "lastProbeTime": null, "lastTransitionTime": "2024-09-18T14:06:42Z"},
      {"type": "Ready", "status": "False", "reason": "ContainersNotReady",
       "message": "containers with unready status: [web]", "lastTransitionTime": "2024-09-18T14:10:01.123456Z"}
    ],
    "initContainerStatuses": [{"name": "log-shipper", "ready": true, "restartCount": 0, "started": true,
                               "image": "fluent/fluent-bit:3.1", "imageID": "docker.io/fluent/fluent-bit@sha256:ab",
                               "state": {"running": {"startedAt": "2024-09-18T14:06:41Z"}}}],
    "containerStatuses": [{
      "name": "web", "ready": false, "restartCount": 4, "started": false,
      "image": "nginx:1.27", "imageID": "docker.io/library/nginx@sha256:cd",
      "containerID": "containerd://9f2c", 
      "state": {"waiting": {"reason": "CrashLoopBackOff",
                            "message": "back-off 1m20s restarting failed container=web"}},
      "lastState": {"terminated": {"exitCode": 137, "signal": 9, "reason": "OOMKilled",
                                   "startedAt": "2024-09-18T14:09:00Z", "finishedAt": "2024-09-18T14:09:58Z",
                                   "containerID": "containerd://8e1b"}}
    }]
  }
})";

Pod decode(const std::string& text) { return Pod::fromJSON(boost::json::parse(text)); }

std::string refusal(const std::string& text)
{
    try {
        decode(text);
    } catch (const DecodingError& error) {
        return error.description();
    }
    return "no error";
}

TEST(Pod, DecodesWhatTheViewsRead)
{
    const Pod pod = decode(webPod);
    ASSERT_TRUE(pod.metadata && pod.spec && pod.status);
    EXPECT_EQ(pod.metadata->name, "web-7d4b9c8f5-x2k9q");
    EXPECT_EQ(pod.metadata->uid, "0b6f3c1e-4a7d-4c55-9a39-2f1d8e7c6b5a");
    EXPECT_EQ(pod.metadata->ownerReferences.at(0).kind, "ReplicaSet");

    const auto& spec = *pod.spec;
    ASSERT_EQ(spec.containers.size(), 1u);
    const auto& web = spec.containers[0];
    EXPECT_EQ(web.args, (std::vector<std::string>{"-g", "daemon off;"}));
    ASSERT_EQ(web.ports.size(), 2u);
    EXPECT_EQ(web.ports[0], (ContainerPort{8080, "http", "TCP", std::nullopt, std::nullopt}));
    EXPECT_EQ(web.ports[1].containerPort, 9090);
    EXPECT_FALSE(web.ports[1].protocol);
    ASSERT_EQ(web.env.size(), 5u);
    EXPECT_EQ(web.env[0].value, "production");
    EXPECT_EQ(web.env[1].valueFrom->secretKeyRef->key, "password");
    EXPECT_EQ(web.env[2].valueFrom->configMapKeyRef->optional, true);
    EXPECT_EQ(web.env[3].valueFrom->fieldRef->fieldPath, "status.podIP");
    EXPECT_EQ(web.env[4].valueFrom->resourceFieldRef->divisor, "1m");
    ASSERT_TRUE(web.resources);
    EXPECT_EQ(web.resources->limits.at("cpu"), "500m");
    EXPECT_EQ(web.resources->requests.at("memory"), "128Mi");
    EXPECT_EQ(web.volumeMounts.at(0).readOnly, true);
    EXPECT_EQ(spec.initContainers.at(0).restartPolicy, "Always");
    EXPECT_EQ(spec.nodeName, "worker-1");
    EXPECT_EQ(spec.tolerations.at(0).operatorName, "Exists");
    EXPECT_EQ(spec.tolerations.at(0).tolerationSeconds, 300);
    EXPECT_EQ(spec.volumes.at(0).name, "config");
    EXPECT_TRUE(spec.volumes.at(0).definition.contains("configMap"));

    const auto& status = *pod.status;
    EXPECT_EQ(status.phase, "Running");
    ASSERT_EQ(status.conditions.size(), 2u);
    EXPECT_FALSE(status.conditions[0].lastProbeTime);
    EXPECT_EQ(status.conditions[1].reason, "ContainersNotReady");
    EXPECT_EQ(formatIso8601(*status.conditions[1].lastTransitionTime), "2024-09-18T14:10:01.123456Z");
    const auto& container = status.containerStatuses.at(0);
    EXPECT_FALSE(container.ready);
    EXPECT_EQ(container.restartCount, 4);
    EXPECT_EQ(container.state->waiting->reason, "CrashLoopBackOff");
    EXPECT_FALSE(container.state->running || container.state->terminated);
    EXPECT_EQ(container.lastState->terminated->exitCode, 137);
    EXPECT_EQ(container.lastState->terminated->reason, "OOMKilled");
    EXPECT_TRUE(status.initContainerStatuses.at(0).state->running->startedAt);
}

TEST(Pod, ComparesByValue)
{
    const Pod a = decode(webPod);
    Pod b = decode(webPod);
    EXPECT_EQ(a, b);
    b.status->containerStatuses[0].restartCount = 5;
    EXPECT_NE(a, b);
    b = decode(webPod);
    b.spec->volumes[0].definition["configMap"].as_object()["defaultMode"] = 256;
    EXPECT_NE(a, b);
}

TEST(Pod, FillsWhatAServerMayLeaveOut)
{
    const Pod empty = decode("{}");
    EXPECT_FALSE(empty.metadata || empty.spec || empty.status);

    const Pod sparse = decode(R"({"metadata":{"name":"p"},"spec":{"containers":[{"name":"c"}]},
        "status":{"containerStatuses":[{"name":"c"}],"conditions":null}})");
    const auto& status = sparse.status->containerStatuses.at(0);
    EXPECT_FALSE(status.ready);
    EXPECT_EQ(status.restartCount, 0);
    EXPECT_FALSE(status.state);
    EXPECT_TRUE(sparse.status->conditions.empty());

    // A hand-written manifest may carry a bare number as a quantity.
    const Pod numeric = decode(R"({"spec":{"containers":[{"name":"c","resources":{"limits":{"cpu":2}},
        "env":[{"name":"CPU","valueFrom":{"resourceFieldRef":{"resource":"limits.cpu","divisor":1}}}]}]}})");
    EXPECT_EQ(numeric.spec->containers[0].resources->limits.at("cpu"), "2");
    EXPECT_EQ(numeric.spec->containers[0].env.at(0).valueFrom->resourceFieldRef->divisor, "1");
}

TEST(Pod, RefusesMisshapenDocumentsWithTheirPath)
{
    struct Case {
        const char* document;
        const char* expected; // part of the description
    };
    for (const auto& c : std::initializer_list<Case>{
             {R"({"spec":{"containers":[{"image":"nginx"}]}})", "\"name\" (at spec.containers[0])"},
             {R"({"spec":{"containers":[{"name":"c","ports":[{"name":"http"}]}]}})", "containerPort"},
             {R"({"spec":{"containers":[{"name":"c","ports":[{"containerPort":"80"}]}]}})", "containerPort"},
             {R"({"spec":{"containers":[{"name":"c","ports":[{"containerPort":4294967296}]}]}})", "32 bits"},
             {R"({"spec":{"containers":[{"name":"c","resources":{"limits":{"cpu":true}}}]}})", "limits.cpu"},
             {R"({"spec":{"containers":[{"name":"c","resources":{"limits":{"cpu":null}}}]}})", "limits.cpu"},
             {R"({"spec":{"containers":[{"name":"c","env":[{"name":"CPU","valueFrom":{"resourceFieldRef":)"
              R"({"resource":"limits.cpu","divisor":[1]}}}]}]}})",
              "divisor"},
             {R"({"spec":{"containers":[{"name":"c","env":[{"value":"x"}]}]}})", "\"name\" (at spec.containers[0].env[0])"},
             {R"({"status":{"conditions":[{"type":"Ready"}]}})", "\"status\" (at status.conditions[0])"},
             {R"({"status":{"startTime":"yesterday"}})", "Expected ISO8601 date, got yesterday"},
             {R"({"status":{"containerStatuses":[{"name":"c","state":{"terminated":{"reason":"x"}}}]}})",
              "exitCode"},
             {R"({"metadata":"web"})", "metadata"},
             {R"([])", "Expected an object"},
         }) {
        const auto description = refusal(c.document);
        EXPECT_NE(description.find(c.expected), std::string::npos) << c.document << " -> " << description;
    }
}

TEST(PodList, RequiresItemsAndKeepsItsVersion)
{
    const auto list = PodList::fromJSON(boost::json::parse(
        std::string(R"({"kind":"PodList","apiVersion":"v1","metadata":{"resourceVersion":"48213"},"items":[)") +
        webPod + "]}"));
    ASSERT_TRUE(list.metadata);
    EXPECT_EQ(list.metadata->resourceVersion, "48213");
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0], decode(webPod));

    EXPECT_FALSE(PodList::fromJSON(boost::json::parse(R"({"items":[]})")).metadata);
    EXPECT_THROW(PodList::fromJSON(boost::json::parse(R"({"metadata":{"resourceVersion":"1"}})")), DecodingError);
    EXPECT_THROW(PodList::fromJSON(boost::json::parse(R"({"items":[{"spec":{"containers":[{}]}}]})")),
                 DecodingError);
}

} // namespace
