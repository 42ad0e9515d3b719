/*
 * Decodes pods and pod lists from parsed JSON, descending from PodList through Pod into spec,
 * status and their nested types. Each fromJSON, directly or through keySelector, wraps its value
 * in json::Fields, which rejects anything but an object, and hands children an extended path so
 * that an error tells where it arose. Nothing here catches, so one bad field fails the whole
 * document. The local helpers add what Fields lacks: 32-bit integers and quantities written as
 * numbers. Fields holds a reference into the JSON value, which must therefore outlive it.
 */
#include "Platform/kube/models/Pod.h"

#include "Platform/kube/models/JsonFields.h"

#include <limits>

namespace dorvane::kube {
namespace {

using Kind = DecodingError::Kind;

// Reads the number as 64 bits and then narrows it, so an oversized value is reported instead of
// wrapping. For example, 3000000000 passes optionalInt64 but exceeds 2147483647 and throws
// dataCorrupted at the key's own path.
std::optional<std::int32_t> optionalInt32(const json::Fields& fields, std::string_view key)
{
    const auto wide = fields.optionalInt64(key);
    if (!wide)
        return std::nullopt;
    if (*wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max())
        throw DecodingError(Kind::dataCorrupted, fields.pathOf(key), "Expected a whole number that fits in 32 bits");
    return static_cast<std::int32_t>(*wide);
}

// Treats null like a missing key, because find returns nullptr for both. The error carries the
// path of the enclosing object, since the key itself has no value to point at.
std::int32_t requiredInt32(const json::Fields& fields, std::string_view key)
{
    if (!fields.find(key))
        throw DecodingError(Kind::keyNotFound, fields.path(),
                            "No value associated with key \"" + std::string(key) + "\"");
    // Never empty at this point: the key was found and is not null, so optionalInt32 either
    // returns a number or throws.
    return *optionalInt32(fields, key);
}

// Servers write quantities as strings; a hand-written whole number keeps its JSON text.
std::string quantityText(const json::Fields& fields, std::string_view key)
{
    // Boost.JSON's parser stores an integer as int64 when it fits and as uint64 only above that
    // range, so both kinds are tested. 2 becomes "2", and 9223372036854775808 takes the second
    // branch. A fraction such as 0.5 is a double, matches neither and fails in requiredString.
    const auto* quantity = fields.find(key);
    if (quantity && quantity->is_int64())
        return std::to_string(quantity->get_int64());
    if (quantity && quantity->is_uint64())
        return std::to_string(quantity->get_uint64());
    return fields.requiredString(key); // a string, or the mismatch of a null or another type
}

// Turns an object of quantities into text by name: {"cpu": 2, "memory": "1Gi"} gives "2" and
// "1Gi". A missing or null object gives an empty map, but a null entry inside it throws.
std::map<std::string, std::string> quantityMap(const json::Fields& fields, std::string_view key)
{
    std::map<std::string, std::string> quantities;
    const auto* value = fields.find(key);
    if (!value)
        return quantities;
    // Must come before the loop: this constructor throws unless the value is an object, which
    // get_object below relies on. It also gives errors the path of the map they occur in.
    const json::Fields members(*value, fields.pathOf(key));
    for (const auto& member : value->get_object())
        quantities.emplace(std::string(member.key()), quantityText(members, member.key()));
    return quantities;
}

// ConfigMap and Secret key selectors read alike.
template <typename Selector>
Selector keySelector(const boost::json::value& value, const std::string& path)
{
    // Selector needs the members name, key and optional. Only key is required; a missing name
    // stays absent.
    const json::Fields fields(value, path);
    Selector selector;
    selector.name = fields.optionalString("name");
    selector.key = fields.requiredString("key");
    selector.optional = fields.optionalBool("optional");
    return selector;
}

} // namespace

// Only containerPort is required. Both port numbers go through the 32-bit helpers, so a value too
// large for the field throws.
ContainerPort ContainerPort::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ContainerPort port;
    port.containerPort = requiredInt32(fields, "containerPort");
    port.name = fields.optionalString("name");
    port.protocol = fields.optionalString("protocol");
    port.hostPort = optionalInt32(fields, "hostPort");
    port.hostIP = fields.optionalString("hostIP");
    return port;
}

// Shares keySelector with SecretKeySelector, so a field added to only one of the two types must be
// read outside that template.
ConfigMapKeySelector ConfigMapKeySelector::fromJSON(const boost::json::value& value, const std::string& path)
{
    return keySelector<ConfigMapKeySelector>(value, path);
}

SecretKeySelector SecretKeySelector::fromJSON(const boost::json::value& value, const std::string& path)
{
    return keySelector<SecretKeySelector>(value, path);
}

ObjectFieldSelector ObjectFieldSelector::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ObjectFieldSelector selector;
    selector.apiVersion = fields.optionalString("apiVersion");
    selector.fieldPath = fields.requiredString("fieldPath");
    return selector;
}

ResourceFieldSelector ResourceFieldSelector::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ResourceFieldSelector selector;
    selector.containerName = fields.optionalString("containerName");
    selector.resource = fields.requiredString("resource");
    // The check keeps divisor optional: quantityText ends in requiredString, which would throw for
    // a missing or null key.
    if (fields.find("divisor"))
        selector.divisor = quantityText(fields, "divisor");
    return selector;
}

// Reads each kind of source independently and does not check how many are set, so callers may see
// none or several.
EnvVarSource EnvVarSource::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    EnvVarSource source;
    source.configMapKeyRef = fields.object<ConfigMapKeySelector>("configMapKeyRef");
    source.secretKeyRef = fields.object<SecretKeySelector>("secretKeyRef");
    source.fieldRef = fields.object<ObjectFieldSelector>("fieldRef");
    source.resourceFieldRef = fields.object<ResourceFieldSelector>("resourceFieldRef");
    return source;
}

EnvVar EnvVar::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    EnvVar variable;
    variable.name = fields.requiredString("name");
    // An empty string stays distinct from a missing value, which matters when telling a variable
    // set to nothing from one that uses valueFrom.
    variable.value = fields.optionalString("value");
    variable.valueFrom = fields.object<EnvVarSource>("valueFrom");
    return variable;
}

// Both maps go through quantityMap, so a hand-written number and a string are both accepted.
// Amounts stay as text: "1000m" and "1" are not made equal.
ResourceRequirements ResourceRequirements::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ResourceRequirements requirements;
    requirements.limits = quantityMap(fields, "limits");
    requirements.requests = quantityMap(fields, "requests");
    return requirements;
}

// The name refers to an entry in the pod's volumes; that match is not checked while decoding.
VolumeMount VolumeMount::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    VolumeMount mount;
    mount.name = fields.requiredString("name");
    mount.mountPath = fields.requiredString("mountPath");
    mount.readOnly = fields.optionalBool("readOnly");
    mount.subPath = fields.optionalString("subPath");
    return mount;
}

// Serves both containers and initContainers of a PodSpec. Only the name is required at this level,
// but entries of the nested lists have required keys of their own, and a failure there fails the
// container.
Container Container::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Container container;
    container.name = fields.requiredString("name");
    container.image = fields.optionalString("image");
    // A missing command and an empty array both give an empty list; the same holds for args.
    container.command = fields.stringArray("command");
    container.args = fields.stringArray("args");
    container.workingDir = fields.optionalString("workingDir");
    container.ports = fields.array<ContainerPort>("ports");
    container.env = fields.array<EnvVar>("env");
    container.resources = fields.object<ResourceRequirements>("resources");
    container.volumeMounts = fields.array<VolumeMount>("volumeMounts");
    container.imagePullPolicy = fields.optionalString("imagePullPolicy");
    container.restartPolicy = fields.optionalString("restartPolicy");
    return container;
}

// No key is required, so an empty object decodes to a toleration with every field absent.
Toleration Toleration::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Toleration toleration;
    toleration.key = fields.optionalString("key");
    // Stored under another name because operator is a C++ keyword.
    toleration.operatorName = fields.optionalString("operator");
    toleration.value = fields.optionalString("value");
    toleration.effect = fields.optionalString("effect");
    // Absence must stay distinct from 0: in Kubernetes, no value means tolerating the taint
    // without a time limit, while 0 means evicting at once.
    toleration.tolerationSeconds = fields.optionalInt64("tolerationSeconds");
    return toleration;
}

Volume Volume::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Volume volume;
    volume.name = fields.requiredString("name");
    // Keeps the whole object, name included, so the volume's source stays readable whatever its
    // type. The Fields constructor above has already established that the value is an object.
    volume.definition = value.get_object();
    return volume;
}

// No key is required: a spec without containers decodes to an empty list instead of throwing.
PodSpec PodSpec::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    PodSpec spec;
    spec.containers = fields.array<Container>("containers");
    spec.initContainers = fields.array<Container>("initContainers");
    spec.nodeName = fields.optionalString("nodeName");
    spec.serviceAccountName = fields.optionalString("serviceAccountName");
    spec.restartPolicy = fields.optionalString("restartPolicy");
    spec.schedulerName = fields.optionalString("schedulerName");
    spec.priorityClassName = fields.optionalString("priorityClassName");
    // Priority is narrowed to 32 bits, whereas the grace period below keeps all 64.
    spec.priority = optionalInt32(fields, "priority");
    spec.terminationGracePeriodSeconds = fields.optionalInt64("terminationGracePeriodSeconds");
    spec.hostNetwork = fields.optionalBool("hostNetwork");
    spec.nodeSelector = fields.stringMap("nodeSelector");
    spec.tolerations = fields.array<Toleration>("tolerations");
    spec.volumes = fields.array<Volume>("volumes");
    return spec;
}

ContainerStateWaiting ContainerStateWaiting::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    // Filled by position; both are optional strings, so a swap would still compile.
    return {fields.optionalString("reason"), fields.optionalString("message")};
}

ContainerStateRunning ContainerStateRunning::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    return {fields.optionalDate("startedAt")};
}

// A terminated state without an exit code throws, and with it the status and pod around it. The
// signal and the other details may be absent.
ContainerStateTerminated ContainerStateTerminated::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ContainerStateTerminated terminated;
    terminated.exitCode = requiredInt32(fields, "exitCode");
    terminated.signal = optionalInt32(fields, "signal");
    terminated.reason = fields.optionalString("reason");
    terminated.message = fields.optionalString("message");
    terminated.startedAt = fields.optionalDate("startedAt");
    terminated.finishedAt = fields.optionalDate("finishedAt");
    terminated.containerID = fields.optionalString("containerID");
    return terminated;
}

// Presence carries the meaning: "waiting": {} yields a waiting state with no details, while a
// missing or null key yields none. Nothing here enforces that just one of the three is set.
ContainerState ContainerState::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ContainerState state;
    state.waiting = fields.object<ContainerStateWaiting>("waiting");
    state.running = fields.object<ContainerStateRunning>("running");
    state.terminated = fields.object<ContainerStateTerminated>("terminated");
    return state;
}

ContainerStatus ContainerStatus::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ContainerStatus status;
    status.name = fields.requiredString("name");
    // The defaults cover only a missing or null key: no ready means false and no restartCount
    // means 0. A value of the wrong type, such as "ready": "true", still throws.
    status.ready = fields.optionalBool("ready").value_or(false);
    status.restartCount = optionalInt32(fields, "restartCount").value_or(0);
    // Left without a default, so a container whose start is not reported differs from one reported
    // as not started.
    status.started = fields.optionalBool("started");
    status.image = fields.optionalString("image");
    status.imageID = fields.optionalString("imageID");
    status.containerID = fields.optionalString("containerID");
    status.state = fields.object<ContainerState>("state");
    status.lastState = fields.object<ContainerState>("lastState");
    return status;
}

PodCondition PodCondition::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    PodCondition condition;
    condition.type = fields.requiredString("type");
    // Condition status is text in Kubernetes, "True", "False" or "Unknown", so it is read as a
    // string; a JSON boolean would throw.
    condition.status = fields.requiredString("status");
    condition.reason = fields.optionalString("reason");
    condition.message = fields.optionalString("message");
    condition.lastTransitionTime = fields.optionalDate("lastTransitionTime");
    condition.lastProbeTime = fields.optionalDate("lastProbeTime");
    return condition;
}

// Missing status lists become empty, so an empty list does not show whether the server reported
// any.
PodStatus PodStatus::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    PodStatus status;
    status.phase = fields.optionalString("phase");
    status.reason = fields.optionalString("reason");
    status.message = fields.optionalString("message");
    status.podIP = fields.optionalString("podIP");
    status.hostIP = fields.optionalString("hostIP");
    status.nominatedNodeName = fields.optionalString("nominatedNodeName");
    status.qosClass = fields.optionalString("qosClass");
    status.startTime = fields.optionalDate("startTime");
    status.conditions = fields.array<PodCondition>("conditions");
    status.initContainerStatuses = fields.array<ContainerStatus>("initContainerStatuses");
    status.containerStatuses = fields.array<ContainerStatus>("containerStatuses");
    return status;
}

// Neither kind nor apiVersion is compared with an expected value, and an empty object decodes to a
// pod with every part absent. Callers must test metadata, spec and status before use.
Pod Pod::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Pod pod;
    pod.apiVersion = fields.optionalString("apiVersion");
    pod.kind = fields.optionalString("kind");
    pod.metadata = fields.object<ObjectMeta>("metadata");
    pod.spec = fields.object<PodSpec>("spec");
    pod.status = fields.object<PodStatus>("status");
    return pod;
}

PodList PodList::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    PodList list;
    list.apiVersion = fields.optionalString("apiVersion");
    list.kind = fields.optionalString("kind");
    // Stays absent when missing or null, unlike NamespaceList, which substitutes an empty
    // ListMeta.
    list.metadata = fields.object<ListMeta>("metadata");
    // Tests for the key itself because find cannot tell null from missing: no "items" throws,
    // while "items": null passes and gives an empty list below. This relies on the Fields
    // constructor having rejected non-objects.
    if (!value.get_object().contains("items"))
        throw DecodingError(Kind::keyNotFound, fields.path(), "No value associated with key \"items\"");
    // Decodes in array order; the first pod that fails throws, and no partial list is returned.
    list.items = fields.array<Pod>("items");
    return list;
}

} // namespace dorvane::kube
