// Strict reading of the parts of an object that the sections show: the rules of the typed models
// (a member of the wrong type fails the whole decode, absent and null are absent).
#pragma once

#include "Dorvane/components/JoinedText.h"
#include "Platform/kube/models/JsonFields.h"
#include "Platform/kube/models/ObjectMeta.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::sections {

using components::joined;

using kube::json::Fields;

/// The object under `key`, absent when missing or null; throws DecodingError for another type.
std::optional<Fields> childFields(const Fields& fields, std::string_view key);
/// Every element of the array under `key`, each an object (missing: none).
std::vector<Fields> objectArray(const Fields& fields, std::string_view key);
/// An int-or-string member, as its text (absent when missing or null).
std::optional<std::string> intOrStringMember(const Fields& fields, std::string_view key);
/// The object's metadata, decoded by the typed model so that its dates are checked too.
kube::ObjectMeta decodeMetadata(const Fields& root);
/// The addresses of `status.loadBalancer.ingress`: each entry's IP, else its host name.
std::vector<std::string> loadBalancerAddresses(const std::optional<Fields>& status);

/// "k=v" pairs in key order joined with `separator`.
std::string pairsText(const std::map<std::string, std::string>& pairs, std::string_view separator);
bool isValidUtf8(std::string_view bytes);

} // namespace dorvane::sections
