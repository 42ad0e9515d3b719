// The one reader the slim list records share beyond the client's JSON helpers: a nested object that
// may be missing or null, decoded by `decode(object, path)`.
#pragma once

#include "Dorvane/client/JSONDecoding.h"

#include <optional>
#include <string_view>

namespace dorvane::dashboard {

template <typename Decode>
auto optionalObject(const boost::json::object& object, std::string_view key, const client::json::CodingPath& path,
                    Decode decode) -> std::optional<decltype(decode(object, path))>
{
    const auto* value = client::json::optional(object, key);
    if (!value)
        return std::nullopt;
    const client::json::CodingPath here(path, key);
    return decode(client::json::asObject(*value, here), here);
}

} // namespace dorvane::dashboard
