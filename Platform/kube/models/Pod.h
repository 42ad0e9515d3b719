// A core v1 Pod and PodList, as far as the client reads them: identity, the containers the views
// show, scheduling, and the status the pod tables and the detail views derive their texts from.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/ListMeta.h"
#include "Platform/kube/models/ObjectMeta.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct ContainerPort {
    std::int32_t containerPort = 0; // required
    std::optional<std::string> name;
    std::optional<std::string> protocol; // "TCP" when absent, as the API defaults it
    std::optional<std::int32_t> hostPort;
    std::optional<std::string> hostIP;

    friend bool operator==(const ContainerPort&, const ContainerPort&) = default;
    static ContainerPort fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ConfigMapKeySelector {
    std::optional<std::string> name;
    std::string key; // required
    std::optional<bool> optional;

    friend bool operator==(const ConfigMapKeySelector&, const ConfigMapKeySelector&) = default;
    static ConfigMapKeySelector fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct SecretKeySelector {
    std::optional<std::string> name;
    std::string key; // required
    std::optional<bool> optional;

    friend bool operator==(const SecretKeySelector&, const SecretKeySelector&) = default;
    static SecretKeySelector fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ObjectFieldSelector {
    std::optional<std::string> apiVersion;
    std::string fieldPath; // required

    friend bool operator==(const ObjectFieldSelector&, const ObjectFieldSelector&) = default;
    static ObjectFieldSelector fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ResourceFieldSelector {
    std::optional<std::string> containerName;
    std::string resource; // required
    std::optional<std::string> divisor; // a quantity, as sent

    friend bool operator==(const ResourceFieldSelector&, const ResourceFieldSelector&) = default;
    static ResourceFieldSelector fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct EnvVarSource {
    std::optional<ConfigMapKeySelector> configMapKeyRef;
    std::optional<SecretKeySelector> secretKeyRef;
    std::optional<ObjectFieldSelector> fieldRef;
    std::optional<ResourceFieldSelector> resourceFieldRef;

    friend bool operator==(const EnvVarSource&, const EnvVarSource&) = default;
    static EnvVarSource fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct EnvVar {
    std::string name; // required
    std::optional<std::string> value;
    std::optional<EnvVarSource> valueFrom;

    friend bool operator==(const EnvVar&, const EnvVar&) = default;
    static EnvVar fromJSON(const boost::json::value& value, const std::string& path = {});
};

// Quantities keep the text the server sent ("250m", "128Mi").
struct ResourceRequirements {
    std::map<std::string, std::string> limits;
    std::map<std::string, std::string> requests;

    friend bool operator==(const ResourceRequirements&, const ResourceRequirements&) = default;
    static ResourceRequirements fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct VolumeMount {
    std::string name;      // required
    std::string mountPath; // required
    std::optional<bool> readOnly;
    std::optional<std::string> subPath;

    friend bool operator==(const VolumeMount&, const VolumeMount&) = default;
    static VolumeMount fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct Container {
    std::string name; // required
    std::optional<std::string> image;
    std::vector<std::string> command;
    std::vector<std::string> args;
    std::optional<std::string> workingDir;
    std::vector<ContainerPort> ports;
    std::vector<EnvVar> env;
    std::optional<ResourceRequirements> resources;
    std::vector<VolumeMount> volumeMounts;
    std::optional<std::string> imagePullPolicy;
    std::optional<std::string> restartPolicy; // "Always" marks a sidecar among the init containers

    friend bool operator==(const Container&, const Container&) = default;
    static Container fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct Toleration {
    std::optional<std::string> key;
    std::optional<std::string> operatorName; // "operator"
    std::optional<std::string> value;
    std::optional<std::string> effect;
    std::optional<std::int64_t> tolerationSeconds;

    friend bool operator==(const Toleration&, const Toleration&) = default;
    static Toleration fromJSON(const boost::json::value& value, const std::string& path = {});
};

// A volume by name; its source (configMap, secret, persistentVolumeClaim, ...) as the server sent it.
struct Volume {
    std::string name; // required
    boost::json::object definition; // the whole entry, name included

    friend bool operator==(const Volume&, const Volume&) = default;
    static Volume fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct PodSpec {
    std::vector<Container> containers;
    std::vector<Container> initContainers;
    std::optional<std::string> nodeName;
    std::optional<std::string> serviceAccountName;
    std::optional<std::string> restartPolicy;
    std::optional<std::string> schedulerName;
    std::optional<std::string> priorityClassName;
    std::optional<std::int32_t> priority;
    std::optional<std::int64_t> terminationGracePeriodSeconds;
    std::optional<bool> hostNetwork;
    std::map<std::string, std::string> nodeSelector;
    std::vector<Toleration> tolerations;
    std::vector<Volume> volumes;

    friend bool operator==(const PodSpec&, const PodSpec&) = default;
    static PodSpec fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ContainerStateWaiting {
    std::optional<std::string> reason;
    std::optional<std::string> message;

    friend bool operator==(const ContainerStateWaiting&, const ContainerStateWaiting&) = default;
    static ContainerStateWaiting fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ContainerStateRunning {
    std::optional<Timestamp> startedAt;

    friend bool operator==(const ContainerStateRunning&, const ContainerStateRunning&) = default;
    static ContainerStateRunning fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ContainerStateTerminated {
    std::int32_t exitCode = 0; // required
    std::optional<std::int32_t> signal;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> finishedAt;
    std::optional<std::string> containerID;

    friend bool operator==(const ContainerStateTerminated&, const ContainerStateTerminated&) = default;
    static ContainerStateTerminated fromJSON(const boost::json::value& value, const std::string& path = {});
};

// At most one part is set by a well-behaved server; none means the state is not known yet.
struct ContainerState {
    std::optional<ContainerStateWaiting> waiting;
    std::optional<ContainerStateRunning> running;
    std::optional<ContainerStateTerminated> terminated;

    friend bool operator==(const ContainerState&, const ContainerState&) = default;
    static ContainerState fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct ContainerStatus {
    std::string name; // required
    bool ready = false;           // false when the server left it out
    std::int32_t restartCount = 0; // 0 when the server left it out
    std::optional<bool> started;
    std::optional<std::string> image;
    std::optional<std::string> imageID;
    std::optional<std::string> containerID;
    std::optional<ContainerState> state;
    std::optional<ContainerState> lastState;

    friend bool operator==(const ContainerStatus&, const ContainerStatus&) = default;
    static ContainerStatus fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct PodCondition {
    std::string type;   // required
    std::string status; // required: "True", "False" or "Unknown"
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<Timestamp> lastTransitionTime;
    std::optional<Timestamp> lastProbeTime;

    friend bool operator==(const PodCondition&, const PodCondition&) = default;
    static PodCondition fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct PodStatus {
    std::optional<std::string> phase; // "Pending", "Running", "Succeeded", "Failed", "Unknown"
    std::optional<std::string> reason; // "Evicted", "NodeLost", ...
    std::optional<std::string> message;
    std::optional<std::string> podIP;
    std::optional<std::string> hostIP;
    std::optional<std::string> nominatedNodeName;
    std::optional<std::string> qosClass;
    std::optional<Timestamp> startTime;
    std::vector<PodCondition> conditions;
    std::vector<ContainerStatus> initContainerStatuses;
    std::vector<ContainerStatus> containerStatuses;

    friend bool operator==(const PodStatus&, const PodStatus&) = default;
    static PodStatus fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct Pod {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<ObjectMeta> metadata;
    std::optional<PodSpec> spec;
    std::optional<PodStatus> status;

    friend bool operator==(const Pod&, const Pod&) = default;
    // Throws DecodingError.
    static Pod fromJSON(const boost::json::value& value, const std::string& path = {});
};

// What a GET of "/api/v1/namespaces/<namespace>/pods" answers.
struct PodList {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<ListMeta> metadata;
    std::vector<Pod> items; // required

    friend bool operator==(const PodList&, const PodList&) = default;
    static PodList fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
