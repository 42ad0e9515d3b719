// Turns one context of a kubeconfig into the client configuration its connections use.
#pragma once

#include "Platform/kube/ClientConfiguration.h"
#include "Platform/kube/ExecCredentialProvider.h"
#include "Platform/kube/KubeConfig.h"
#include "Platform/kube/TokenFileSource.h"

#include <chrono>
#include <string_view>

namespace dorvane::kube {

struct ClientConfigurationOptions {
    std::chrono::steady_clock::duration tokenFileCacheDuration = TokenFileSource::defaultCacheDuration;
    ExecProviderOptions exec;
};

// Throws KubeConfigError when the context, its cluster or its user is missing, the cluster has no
// server, a file it names cannot be read, a certificate or key does not parse (or the key does not
// belong to the certificate), a Base64 field does not decode, the exec block is incomplete, the
// user relies on an auth provider, or the user sets two ways to sign in. A context without a user
// connects without credentials.
ClientConfiguration makeClientConfiguration(const KubeConfig& config, std::string_view contextName,
                                            const ClientConfigurationOptions& options = {});

} // namespace dorvane::kube
