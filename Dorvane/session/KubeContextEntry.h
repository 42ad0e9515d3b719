// One context of the kubeconfig as the context lists and pickers show it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace dorvane {

struct KubeContextEntry {
    std::string name;
    std::string clusterName;
    std::string userName;
    std::optional<std::string> defaultNamespace;
    std::optional<std::string> server; // of the first cluster entry named clusterName

    /// The server's host and port as written ("10.0.0.1:6443"), the text unchanged when it is not
    /// a URL with a host, none without a server.
    std::optional<std::string> serverDisplay() const;

    friend bool operator==(const KubeContextEntry&, const KubeContextEntry&) = default;
    std::size_t hash() const;
};

} // namespace dorvane

template <>
struct std::hash<dorvane::KubeContextEntry> {
    std::size_t operator()(const dorvane::KubeContextEntry& entry) const { return entry.hash(); }
};
