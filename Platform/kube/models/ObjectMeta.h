// The metadata of an object, as far as the client reads it.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/OwnerReference.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

// A default-constructed value equals one decoded from an empty object. Absent texts, numbers and
// dates stay distinct from empty or zero ones, while the maps and lists do not record whether
// their key was there.
struct ObjectMeta {
    std::optional<std::string> name;
    std::optional<std::string> generateName;
    // Renamed because namespace is a C++ keyword.
    std::optional<std::string> namespaceName; // "namespace"
    std::optional<std::string> uid;
    std::optional<std::string> resourceVersion;
    std::optional<std::int64_t> generation;
    std::optional<Timestamp> creationTimestamp;
    // Kubernetes sets this once deletion is requested; the object can remain while finalizers are
    // pending.
    std::optional<Timestamp> deletionTimestamp;
    std::optional<std::int64_t> deletionGracePeriodSeconds;
    std::map<std::string, std::string> labels;
    std::map<std::string, std::string> annotations;
    std::vector<OwnerReference> ownerReferences;
    std::vector<std::string> finalizers;

    // Compares resourceVersion too, so two reads around a server-side change differ.
    friend bool operator==(const ObjectMeta&, const ObjectMeta&) = default;
    // Throws DecodingError; every field is optional.
    static ObjectMeta fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
