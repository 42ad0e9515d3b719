// A small shop on the test API server with one realistic object of every kind that has sections:
// a web Deployment with its ReplicaSet and pods on a tainted node, a database StatefulSet with its
// claim and volume, a node exporter DaemonSet, a Service with its EndpointSlice, an Ingress, a
// Secret, a ConfigMap, a CronJob with a complete and a failed Job, and quotas.
#pragma once

#include "tests/support/TestApiServer.h"

#include <boost/json/parse.hpp>

#include <string>

namespace dorvane::test {

inline boost::json::object jsonObject(const std::string& text) { return boost::json::parse(text).as_object(); }

inline std::string uidOf(const boost::json::object& object)
{
    return std::string(object.at("metadata").at("uid").as_string());
}

inline std::string ownedBy(const char* apiVersion, const char* kind, const char* name, const std::string& uid)
{
    return std::string(R"("ownerReferences":[{"apiVersion":")") + apiVersion + R"(","kind":")" + kind + R"(","name":")" +
           name + R"(","uid":")" + uid + R"(","controller":true}])";
}

inline std::string runningPod(const std::string& name, const std::string& labels, const std::string& owner,
                              const std::string& node, const std::string& ip)
{
    return R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name + R"(","namespace":"shop","labels":)" + labels +
           (owner.empty() ? "" : "," + owner) + R"(},
        "spec":{"nodeName":")" + node + R"(","containers":[{"name":"app","image":"nginx:1.27",
          "resources":{"requests":{"cpu":"250m","memory":"256Mi"}}}]},
        "status":{"phase":"Running","podIP":")" + ip + R"(","startTime":"2026-12-15T10:00:00Z",
          "conditions":[{"type":"Ready","status":"True"}],
          "containerStatuses":[{"name":"app","ready":true,"restartCount":0,"image":"nginx:1.27","imageID":"",
            "state":{"running":{"startedAt":"2026-12-15T10:00:05Z"}}}]}})";
}

inline void seedSectionsScenario(kubetest::TestApiServer& server)
{
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"},"status":{"phase":"Active"}})"));
    server.seed(jsonObject(R"json({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1","labels":{"kubernetes.io/hostname":"worker-1"}},
        "spec":{"unschedulable":true,"taints":[{"key":"dedicated","value":"web","effect":"NoSchedule"},
                {"key":"node.kubernetes.io/unschedulable","effect":"NoSchedule","timeAdded":"2026-12-16T03:10:00Z"}]},
        "status":{"capacity":{"cpu":"4","memory":"16302272Ki","pods":"110","ephemeral-storage":"102350Mi","hugepages-2Mi":"0"},
          "allocatable":{"cpu":"3920m","memory":"15150272Ki","pods":"110","ephemeral-storage":"94326Mi"},
          "addresses":[{"type":"InternalIP","address":"192.168.49.3"},{"type":"Hostname","address":"worker-1"}],
          "conditions":[{"type":"Ready","status":"True","lastTransitionTime":"2026-12-04T09:00:00Z"},
                        {"type":"MemoryPressure","status":"False","lastTransitionTime":"2026-12-04T09:00:00Z"}],
          "nodeInfo":{"kubeletVersion":"v1.36.0","containerRuntimeVersion":"containerd://2.0.1","osImage":"Debian GNU/Linux 12 (bookworm)",
            "operatingSystem":"linux","architecture":"amd64","kernelVersion":"6.1.0-28-amd64","machineID":"a1","systemUUID":"b2",
            "bootID":"c3","kubeProxyVersion":"v1.36.0"}}})json"));

    const auto deployment = server.seed(jsonObject(R"({"apiVersion":"apps/v1","kind":"Deployment",
        "metadata":{"name":"web","namespace":"shop","generation":4,"labels":{"app":"web"}},
        "spec":{"replicas":3,"selector":{"matchLabels":{"app":"web"}},
          "strategy":{"type":"RollingUpdate","rollingUpdate":{"maxSurge":1,"maxUnavailable":"25%"}},
          "template":{"metadata":{"labels":{"app":"web"}},"spec":{"serviceAccountName":"web",
            "initContainers":[{"name":"migrate","image":"registry.example.com/shop-migrate:2.3.0"}],
            "containers":[{"name":"app","image":"nginx:1.27","ports":[{"containerPort":8080}]}],
            "nodeSelector":{"kubernetes.io/os":"linux"}}}},
        "status":{"observedGeneration":4,"replicas":3,"readyReplicas":2,"updatedReplicas":3,"availableReplicas":2,"unavailableReplicas":1}})"));
    const auto replicaSet = server.seed(jsonObject(R"({"apiVersion":"apps/v1","kind":"ReplicaSet",
        "metadata":{"name":"web-7d9f8b6c5d","namespace":"shop","labels":{"app":"web","pod-template-hash":"7d9f8b6c5d"},)" +
        ownedBy("apps/v1", "Deployment", "web", uidOf(deployment)) + R"(},
        "spec":{"replicas":3,"selector":{"matchLabels":{"app":"web","pod-template-hash":"7d9f8b6c5d"}},
          "template":{"metadata":{"labels":{"app":"web","pod-template-hash":"7d9f8b6c5d"}},
            "spec":{"containers":[{"name":"app","image":"nginx:1.27"}]}}},
        "status":{"replicas":3,"readyReplicas":2,"availableReplicas":2}})"));
    const std::string rsOwner = ownedBy("apps/v1", "ReplicaSet", "web-7d9f8b6c5d", uidOf(replicaSet));
    const std::string webLabels = R"({"app":"web","pod-template-hash":"7d9f8b6c5d"})";
    server.seed(jsonObject(runningPod("web-7d9f8b6c5d-4xk2p", webLabels, rsOwner, "worker-1", "10.244.1.12")));
    server.seed(jsonObject(runningPod("web-7d9f8b6c5d-9hq7d", webLabels, rsOwner, "worker-1", "10.244.1.13")));
    server.seed(jsonObject(runningPod("web-7d9f8b6c5d-tz5mc", webLabels, rsOwner, "worker-2", "10.244.2.7")));

    const auto statefulSet = server.seed(jsonObject(R"({"apiVersion":"apps/v1","kind":"StatefulSet",
        "metadata":{"name":"db","namespace":"shop"},
        "spec":{"replicas":2,"serviceName":"db","podManagementPolicy":"OrderedReady","selector":{"matchLabels":{"app":"db"}},
          "updateStrategy":{"type":"RollingUpdate","rollingUpdate":{"partition":0}},
          "volumeClaimTemplates":[{"metadata":{"name":"data"},"spec":{"accessModes":["ReadWriteOnce"],
            "resources":{"requests":{"storage":"10Gi"}},"storageClassName":"standard"}}],
          "template":{"metadata":{"labels":{"app":"db"}},"spec":{"containers":[{"name":"postgres","image":"postgres:16.4"}]}}},
        "status":{"replicas":2,"readyReplicas":1,"currentReplicas":1,"updatedReplicas":1,"currentRevision":"db-5f6d7","updateRevision":"db-8c9b0"}})"));
    server.seed(jsonObject(runningPod("db-0", R"({"app":"db"})", ownedBy("apps/v1", "StatefulSet", "db", uidOf(statefulSet)),
                                      "worker-2", "10.244.2.9")));
    const auto daemonSet = server.seed(jsonObject(R"({"apiVersion":"apps/v1","kind":"DaemonSet",
        "metadata":{"name":"node-exporter","namespace":"shop"},
        "spec":{"selector":{"matchLabels":{"app":"node-exporter"}},"updateStrategy":{"type":"RollingUpdate"},
          "template":{"metadata":{"labels":{"app":"node-exporter"}},"spec":{"containers":[{"name":"exporter","image":"quay.io/prometheus/node-exporter:v1.8.2"}]}}},
        "status":{"desiredNumberScheduled":2,"currentNumberScheduled":2,"numberReady":2,"numberAvailable":2,"updatedNumberScheduled":2,"numberMisscheduled":1}})"));
    server.seed(jsonObject(runningPod("node-exporter-x7b2q", R"({"app":"node-exporter"})",
                                      ownedBy("apps/v1", "DaemonSet", "node-exporter", uidOf(daemonSet)), "worker-1", "10.244.1.20")));

    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web","namespace":"shop"},
        "spec":{"type":"ClusterIP","clusterIP":"10.96.41.7","clusterIPs":["10.96.41.7"],"selector":{"app":"web"},
          "ports":[{"name":"http","port":80,"targetPort":8080,"protocol":"TCP"},{"name":"metrics","port":9113,"targetPort":"metrics"}]}})"));
    server.seed(jsonObject(R"({"apiVersion":"networking.k8s.io/v1","kind":"Ingress","metadata":{"name":"shop","namespace":"shop"},
        "spec":{"ingressClassName":"nginx","defaultBackend":{"service":{"name":"web","port":{"name":"http"}}},
          "tls":[{"hosts":["shop.example.com"],"secretName":"web-tls"}],
          "rules":[{"host":"shop.example.com","http":{"paths":[
            {"path":"/","pathType":"Prefix","backend":{"service":{"name":"web","port":{"number":80}}}},
            {"path":"/assets","pathType":"Prefix","backend":{"resource":{"apiGroup":"k8s.example.com","kind":"StorageBucket","name":"assets"}}}]}}]},
        "status":{"loadBalancer":{"ingress":[{"ip":"192.168.49.240"}]}}})"));
    const auto claim = server.seed(jsonObject(R"({"apiVersion":"v1","kind":"PersistentVolumeClaim","metadata":{"name":"data-db-0","namespace":"shop"},
        "spec":{"accessModes":["ReadWriteOnce"],"resources":{"requests":{"storage":"10Gi"}},"storageClassName":"standard",
          "volumeMode":"Filesystem","volumeName":"pvc-3f1c2a"},
        "status":{"phase":"Bound","accessModes":["ReadWriteOnce"],"capacity":{"storage":"10Gi"}}})"));
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"PersistentVolume","metadata":{"name":"pvc-3f1c2a"},
        "spec":{"capacity":{"storage":"10Gi"},"accessModes":["ReadWriteOnce"],"persistentVolumeReclaimPolicy":"Delete",
          "storageClassName":"standard","hostPath":{"path":"/var/local-path-provisioner/pvc-3f1c2a_shop_data-db-0"},
          "claimRef":{"kind":"PersistentVolumeClaim","namespace":"shop","name":"data-db-0","uid":")" + uidOf(claim) + R"("}},
        "status":{"phase":"Bound"}})"));
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"ledger-db","namespace":"shop"},"type":"Opaque",
        "data":{"password":"czNjcjN0LXBhc3N3b3Jk","username":"bGVkZ2Vy","ca.der":"MIIB/w=="}})"));
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"api-token","namespace":"shop"},"type":"Opaque",
        "data":{"password":"b3RoZXI="}})"));
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"web-config","namespace":"shop"},
        "data":{"nginx.conf":"server {\n    listen 8080;\n    location / { root /usr/share/nginx/html; }\n}\n","LOG_LEVEL":"info"},
        "binaryData":{"favicon.ico":"AAABAAEAEBAAAAEAIABoBAAAFgAAACgAAAAQAAAAIAAAAAEAIAAAAAAAAAQAAA=="}})"));
    const auto cronJob = server.seed(jsonObject(R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"nightly-report","namespace":"shop"},
        "spec":{"schedule":"0 2 * * *","timeZone":"Europe/Berlin","concurrencyPolicy":"Forbid","suspend":false,
          "jobTemplate":{"spec":{"template":{"spec":{"restartPolicy":"Never","containers":[{"name":"report","image":"registry.example.com/report:1.4"}]}}}}},
        "status":{"lastScheduleTime":"2026-12-16T01:00:00Z","lastSuccessfulTime":"2026-12-15T01:03:12Z"}})"));
    const std::string cronOwner = ownedBy("batch/v1", "CronJob", "nightly-report", uidOf(cronJob));
    server.seed(jsonObject(R"({"apiVersion":"batch/v1","kind":"Job","metadata":{"name":"nightly-report-29400000","namespace":"shop",)" + cronOwner + R"(},
        "spec":{"completions":1,"backoffLimit":2,"selector":{"matchLabels":{"batch.kubernetes.io/controller-uid":"c-done"}},
          "template":{"spec":{"containers":[{"name":"report","image":"registry.example.com/report:1.4"}]}}},
        "status":{"succeeded":1,"startTime":"2026-12-15T01:00:00Z","completionTime":"2026-12-15T01:03:12Z",
          "conditions":[{"type":"Complete","status":"True","lastTransitionTime":"2026-12-15T01:03:12Z"}]}})"));
    server.seed(jsonObject(R"({"apiVersion":"batch/v1","kind":"Job","metadata":{"name":"nightly-report-29401440","namespace":"shop",)" + cronOwner + R"(},
        "spec":{"completions":1,"backoffLimit":2,"selector":{"matchLabels":{"batch.kubernetes.io/controller-uid":"c-failed"}},
          "template":{"spec":{"containers":[{"name":"report","image":"registry.example.com/report:1.4"}]}}},
        "status":{"failed":3,"startTime":"2026-12-16T01:00:00Z",
          "conditions":[{"type":"Failed","status":"True","reason":"BackoffLimitExceeded","lastTransitionTime":"2026-12-16T01:06:40Z"}]}})"));
    server.seed(jsonObject(R"({"apiVersion":"v1","kind":"ResourceQuota","metadata":{"name":"shop-quota","namespace":"shop"},
        "spec":{"hard":{"pods":"20","requests.cpu":"4","requests.memory":"8Gi","limits.memory":"4Gi"}},
        "status":{"hard":{"pods":"20","requests.cpu":"4","requests.memory":"8Gi","limits.memory":"4Gi"},
                  "used":{"pods":"6","requests.cpu":"1500m","requests.memory":"1536Mi"}}})"));
}

} // namespace dorvane::test
