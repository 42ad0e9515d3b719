// The client's names for the shared JSON decoding helpers: CodingPath and the free readers, with the
// same rules and error texts as the Kubernetes models.
#pragma once

#include "Dorvane/client/DecodingError.h"
#include "Platform/kube/models/JsonFields.h"

#include <optional>
#include <string_view>

namespace dorvane::client::json {

using kube::json::CodingPath;
using kube::json::fail;
using kube::json::failMissingKey;
using kube::json::parseDocument;

using kube::json::asArray;
using kube::json::asBool;
using kube::json::asInt64;
using kube::json::asObject;
using kube::json::asString;
using kube::json::asStringArray;
using kube::json::decodeDate;

using kube::json::optional;
using kube::json::optionalArray;
using kube::json::optionalBool;
using kube::json::optionalDate;
using kube::json::optionalInt64;
using kube::json::optionalString;
using kube::json::optionalStringArray;
using kube::json::present;
using kube::json::required;
using kube::json::requiredArray;
using kube::json::requiredBool;
using kube::json::requiredString;

/// A nested object that may be missing or null, decoded by `decode(object, path)`.
template <typename Decode>
auto optionalObject(const boost::json::object& object, std::string_view key, const CodingPath& path, Decode decode)
    -> std::optional<decltype(decode(object, path))>
{
    const auto* value = optional(object, key);
    if (!value)
        return std::nullopt;
    const CodingPath here(path, key);
    return decode(asObject(*value, here), here);
}

} // namespace dorvane::client::json
