// A kubeconfig user's "exec" block: the credential plugin to run and how.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct ExecEnvVar {
    std::string name;
    std::string value;
    friend bool operator==(const ExecEnvVar&, const ExecEnvVar&) = default;
};

struct ExecConfig {
    std::string apiVersion;   // "client.authentication.k8s.io/v1" or ".../v1beta1"
    std::string command;      // as written: a bare name is looked up on PATH
    std::vector<std::string> args;
    std::vector<ExecEnvVar> env;
    std::string installHint;
    bool provideClusterInfo = false;
    std::string interactiveMode; // "Never", "IfAvailable", "Always"; empty when not written
    friend bool operator==(const ExecConfig&, const ExecConfig&) = default;
};

// What a plugin is told of the cluster when provideClusterInfo is set.
struct ExecClusterInfo {
    std::string server;
    std::string tlsServerName;
    bool insecureSkipTlsVerify = false;
    std::optional<std::string> certificateAuthorityPem;
    std::string proxyUrl;
    // The cluster's "client.authentication.k8s.io/exec" extension, handed over as spec.cluster.config.
    std::optional<boost::json::value> config;
};

} // namespace dorvane::kube
