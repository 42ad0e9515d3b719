// Where the kubeconfig is, which contexts it lists, and what a context depends on.
#pragma once

#include "Dorvane/session/KubeContextEntry.h"
#include "Platform/kube/KubeConfig.h"
#include "Platform/system/EnvironmentVariables.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

/// Stateless operations over the user's kubeconfig. Exactly one file is used: the KUBECONFIG
/// list picks it and is never merged.
class KubeConfigStore {
public:
    /// What a bound context depends on: equal exactly when its names, namespace and the cluster
    /// and user records it points at are unchanged.
    struct ContextSignature {
        std::string clusterName;
        std::string userName;
        std::optional<std::string> defaultNamespace;
        std::optional<kube::ClusterRecord> cluster; // of the first cluster entry of that name
        std::optional<kube::UserRecord> user;       // of the first user entry of that name
        friend bool operator==(const ContextSignature&, const ContextSignature&) = default;
    };

    /// Why a session's first load of the kubeconfig failed; the description is the failed phase's text.
    class LoadError : public std::exception {
    public:
        enum class Kind {
            noFile,     // nothing exists at the path: "No kubeconfig found at <path>"
            unreadable, // the loader failed: "Could not load kubeconfig: <its description>"
        };
        LoadError(Kind kind, std::filesystem::path path, std::string loaderDescription = {});
        Kind kind() const { return kind_; }
        const std::filesystem::path& path() const { return path_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        Kind kind_;
        std::filesystem::path path_;
        std::string description_;
    };

    /// A session's first load: the file at `path` (a directory passes the existence check and
    /// fails in the loader), decoded. An empty file is a document without contexts. Throws LoadError.
    static kube::KubeConfig load(const std::filesystem::path& path);

    /// The failed phase's text when nothing can be bound and no context was requested.
    static std::string noContextsMessage(const std::filesystem::path& path); // "No contexts found in <path>"
    /// The context-gone text when the requested context is not listed.
    static std::string missingContextMessage(std::string_view contextName);

    /// KUBECONFIG of `environment` split at ":" (empty paths dropped, a leading "~" or "~user"
    /// expanded): the first item that exists (a directory counts), else the first item;
    /// "/dev/null" when the list has no item; "<home>/.kube/config" when the variable is unset or
    /// empty. The items' existence is checked afresh each call.
    static std::filesystem::path defaultURL(const EnvironmentVariables& environment);

    /// The contexts in document order, sorted by name as a file browser would (case ignored, digit
    /// runs by value), stably; each with the server of the first cluster of its cluster's name.
    static std::vector<KubeContextEntry> entries(const kube::KubeConfig& config);

    /// The signature of the first context of exactly that name; none when there is none.
    static std::optional<ContextSignature> signature(const kube::KubeConfig& config, std::string_view contextName);

    /// The context a new session binds. A requested context is taken only when listed, with no
    /// fallback; otherwise the first listed of stored and current, else the first listed name.
    static std::optional<std::string> preferredContext(const std::optional<std::string>& requested,
                                                       const std::optional<std::string>& stored,
                                                       const std::optional<std::string>& current,
                                                       const std::vector<std::string>& listedNames);

    /// The first of the two that is present, not empty and not "*"; else "default".
    static std::string preferredNamespace(const std::optional<std::string>& first,
                                          const std::optional<std::string>& second);

    /// The first of the two that is present and not empty.
    static std::optional<std::string> firstNonEmpty(const std::optional<std::string>& first,
                                                    const std::optional<std::string>& second);
};

} // namespace dorvane
