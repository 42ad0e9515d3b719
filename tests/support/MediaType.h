// What a request's Accept header asks for, picked as the server picks: the first entry it can serve.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kubetest {

struct OutputFormat {
    enum class Kind { object, table, metadata, discovery };
    Kind kind = Kind::object;
    std::string version;                 // "v1"/"v1beta1" for meta.k8s.io, "v2"/"v2beta1" for discovery
    std::string includeObject = "Metadata";
    std::string as;                      // the "as" asked for: "Table", "PartialObjectMetadataList", ...

    // The response Content-Type.
    std::string contentType() const;
};

// `discoveryEndpoint` allows the aggregated discovery kinds; resource endpoints allow Table and
// PartialObjectMetadata. Nullopt when nothing in the list can be served (406).
std::optional<OutputFormat> negotiate(std::string_view accept, bool discoveryEndpoint, bool single);

}  // namespace kubetest
