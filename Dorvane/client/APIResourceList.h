// The legacy resource list of one group version ("/api/v1", "/apis/<group>/<version>"). Decode-only.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

struct LegacyAPIResource {
    std::string name; // plural, or "<resource>/<subresource>"
    std::optional<std::string> singularName;
    bool namespaced = false;
    std::string kind;
    std::optional<std::vector<std::string>> verbs;
    std::optional<std::vector<std::string>> shortNames;
    std::optional<std::vector<std::string>> categories;
};

struct APIResourceList {
    std::optional<std::string> kind;
    std::string groupVersion;
    std::vector<LegacyAPIResource> resources;

    static APIResourceList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::client
