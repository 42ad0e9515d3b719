// Reads a kubeconfig file into a KubeConfig. Relative file paths in it (certificate-authority,
// client-certificate, client-key, tokenFile) are taken from the kubeconfig's folder.
#pragma once

#include "Platform/kube/KubeConfig.h"

#include <filesystem>
#include <string_view>

namespace dorvane::kube {

// Throws KubeConfigError: an unreadable file, text that is not YAML, or a field of the wrong type
// (the error names the field's path and its line and column). Unknown keys are ignored; a context,
// cluster or user that cannot be used is reported when a client configuration is made from it, so
// that one bad entry does not hide the others.
KubeConfig loadKubeConfig(const std::filesystem::path& file);

// The same for a text; `location` is the file it came from (relative paths resolve against its
// folder), or empty to leave them relative.
KubeConfig parseKubeConfig(std::string_view text, const std::filesystem::path& location = {});

} // namespace dorvane::kube
