// How the pod detail shows a container's environment variable, values of secret-looking names masked.
#pragma once

#include "Platform/kube/models/Pod.h"

#include <string>
#include <string_view>

namespace dorvane::components {

// True when the upper-cased name contains TOKEN, SECRET, PASSWORD, PASSWD, APIKEY, API_KEY,
// CREDENTIAL or PRIVATE_KEY. A display courtesy by name, not a security control.
bool isSensitiveEnvVarName(std::string_view name);

// The literal value ("***" for a sensitive name, an empty value included); else "<secret>",
// "<configMap>", "<fieldRef: path>" or "<resourceFieldRef: resource>" by the first source set; else
// the empty text. Names and keys of referenced objects are never shown.
std::string envVarSourceDescription(const kube::EnvVar& variable);

} // namespace dorvane::components
