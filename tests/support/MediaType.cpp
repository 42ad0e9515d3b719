#include "tests/support/MediaType.h"

#include "tests/support/Json.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace kubetest {
namespace {

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        out.push_back(trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace

std::string OutputFormat::contentType() const {
    switch (kind) {
    case Kind::table:
    case Kind::metadata: return "application/json;as=" + as + ";v=" + version + ";g=meta.k8s.io";
    case Kind::discovery: return "application/json;g=apidiscovery.k8s.io;v=" + version + ";as=APIGroupDiscoveryList";
    case Kind::object: break;
    }
    return "application/json";
}

std::optional<OutputFormat> negotiate(std::string_view accept, bool discoveryEndpoint, bool single) {
    if (trim(accept).empty()) return OutputFormat{};
    for (const auto& entry : split(accept, ',')) {
        auto parts = split(entry, ';');
        std::string type = json::lowerCase(parts.front());
        if (type != "application/json" && type != "*/*" && type != "application/*") continue;
        std::map<std::string, std::string> params;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto eq = parts[i].find('=');
            if (eq == std::string::npos) continue;
            params[json::lowerCase(trim(std::string_view(parts[i]).substr(0, eq)))] = trim(std::string_view(parts[i]).substr(eq + 1));
        }
        auto as = params.find("as");
        if (as == params.end()) return OutputFormat{};
        const std::string& g = params["g"];
        const std::string& v = params["v"];
        if (discoveryEndpoint && as->second == "APIGroupDiscoveryList" && g == "apidiscovery.k8s.io" &&
            (v == "v2" || v == "v2beta1"))
            return OutputFormat{OutputFormat::Kind::discovery, v, {}, as->second};
        if (discoveryEndpoint || g != "meta.k8s.io" || (v != "v1" && v != "v1beta1")) continue;
        if (as->second == "Table") return OutputFormat{OutputFormat::Kind::table, v, "Metadata", "Table"};
        if (as->second == (single ? "PartialObjectMetadata" : "PartialObjectMetadataList"))
            return OutputFormat{OutputFormat::Kind::metadata, v, {}, as->second};
    }
    return std::nullopt;
}

}  // namespace kubetest
