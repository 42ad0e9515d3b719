// A core v1 Namespace, as far as the client reads it.
#pragma once

#include "Platform/kube/models/ObjectMeta.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct Namespace {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<ObjectMeta> metadata;
    std::vector<std::string> finalizers; // spec.finalizers
    std::optional<std::string> phase;    // status.phase: "Active" or "Terminating"

    friend bool operator==(const Namespace&, const Namespace&) = default;
    static Namespace fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
