// A kubeconfig document as read: clusters, users and contexts in file order (names may repeat; the
// first of a name is the one used), and the current context. Records compare field by field, so a
// context's signature changes exactly when something it uses changes.
#pragma once

#include "Platform/kube/ExecConfig.h"
#include "Platform/yaml/Mark.h"

#include <boost/json/value.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::kube {

struct ClusterRecord {
    std::string server;
    std::string tlsServerName;
    bool insecureSkipTlsVerify = false;
    std::filesystem::path certificateAuthority;          // resolved against the kubeconfig's folder
    std::optional<std::string> certificateAuthorityData; // Base64 as written
    std::string proxyUrl;
    // The "client.authentication.k8s.io/exec" extension, given to exec plugins that ask for it.
    std::optional<boost::json::value> execExtension;
    friend bool operator==(const ClusterRecord&, const ClusterRecord&) = default;
};

struct AuthProviderConfig {
    std::string name;
    std::map<std::string, std::string> config;
    friend bool operator==(const AuthProviderConfig&, const AuthProviderConfig&) = default;
};

struct UserRecord {
    std::filesystem::path clientCertificate;           // resolved against the kubeconfig's folder
    std::optional<std::string> clientCertificateData;  // Base64 as written
    std::filesystem::path clientKey;
    std::optional<std::string> clientKeyData;
    std::string token;
    std::filesystem::path tokenFile;
    std::string impersonate;                           // "as"
    std::vector<std::string> impersonateGroups;        // "as-groups"
    std::map<std::string, std::vector<std::string>> impersonateUserExtra; // "as-user-extra"
    std::string username;
    std::string password;
    std::optional<AuthProviderConfig> authProvider;
    std::optional<ExecConfig> exec;
    friend bool operator==(const UserRecord&, const UserRecord&) = default;
};

struct ContextRecord {
    std::string cluster;
    std::string user;
    std::optional<std::string> namespaceName;
    friend bool operator==(const ContextRecord&, const ContextRecord&) = default;
};

struct NamedCluster {
    std::string name;
    ClusterRecord cluster;
    yaml::Mark mark; // where the entry starts
};

struct NamedUser {
    std::string name;
    UserRecord user;
    yaml::Mark mark;
};

struct NamedContext {
    std::string name;
    ContextRecord context;
    yaml::Mark mark;
};

struct KubeConfig {
    std::filesystem::path location; // the file read; empty for a text read in memory
    std::optional<std::string> currentContext;
    std::vector<NamedCluster> clusters;
    std::vector<NamedUser> users;
    std::vector<NamedContext> contexts;

    // The first entry of that exact name, or null.
    const NamedCluster* findCluster(std::string_view name) const;
    const NamedUser* findUser(std::string_view name) const;
    const NamedContext* findContext(std::string_view name) const;
};

} // namespace dorvane::kube
