// The core v1 NamespaceList that "/api/v1/namespaces" answers.
#pragma once

#include "Platform/kube/models/ListMeta.h"
#include "Platform/kube/models/Namespace.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct NamespaceList {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    ListMeta metadata;
    std::vector<Namespace> items; // required, as in every list the server sends

    friend bool operator==(const NamespaceList&, const NamespaceList&) = default;
    static NamespaceList fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
