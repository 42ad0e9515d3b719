// The aggregated discovery document ("apidiscovery.k8s.io" v2) of "/api" or "/apis". Decode-only.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

struct APIResourceDiscovery {
    struct ResponseKind {
        std::string group;
        std::string version;
        std::string kind;
    };
    std::string resource;
    std::optional<ResponseKind> responseKind;
    std::optional<std::string> scope;
    std::optional<std::string> singularResource;
    std::optional<std::vector<std::string>> verbs;
    std::optional<std::vector<std::string>> shortNames;
    std::optional<std::vector<std::string>> categories;
};

struct APIVersionDiscovery {
    std::string version;
    std::vector<APIResourceDiscovery> resources;
    std::optional<std::string> freshness;
};

struct APIGroupDiscovery {
    struct Metadata {
        std::optional<std::string> name;
    };
    std::optional<Metadata> metadata;
    std::vector<APIVersionDiscovery> versions;
};

struct APIGroupDiscoveryList {
    std::optional<std::string> kind;
    std::vector<APIGroupDiscovery> items;

    // Throws DecodingError when the document does not have this shape.
    static APIGroupDiscoveryList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::client
