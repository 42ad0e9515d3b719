// metadata.ownerReferences[]: the object that owns this one.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace dorvane::kube {

struct OwnerReference {
    std::string apiVersion;
    std::string kind;
    std::string name;
    std::string uid;
    std::optional<bool> controller;
    std::optional<bool> blockOwnerDeletion;

    friend bool operator==(const OwnerReference&, const OwnerReference&) = default;
    // Throws DecodingError; the four texts are required.
    static OwnerReference fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
