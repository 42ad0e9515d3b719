// The metadata of a list: where it stands and how to get its next page.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::kube {

struct ListMeta {
    std::optional<std::string> resourceVersion;
    std::optional<std::string> continueToken; // "continue"; absent or empty on the last page
    std::optional<std::int64_t> remainingItemCount;

    friend bool operator==(const ListMeta&, const ListMeta&) = default;
    static ListMeta fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
