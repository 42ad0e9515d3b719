// Standard Base64 (RFC 4648, "=" fill), as kubeconfig data fields and basic credentials use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::kube {

// No line breaks, "=" fill at the end.
std::string encodeBase64(std::string_view bytes);

// Line breaks and spaces are skipped; the fill may be left out. Empty for any other character or a
// length no encoder produces.
std::optional<std::string> decodeBase64(std::string_view text);

// With no leniency, as the API server writes byte fields: no white space, complete final groups
// with their fill. Empty for anything else.
std::optional<std::string> decodeStrictBase64(std::string_view text);

} // namespace dorvane::kube
