// One page of the cluster-wide event list. An item that does not decode is left out and counted
// rather than failing the page: one malformed Event must not keep the whole stream from listing.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"

#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::events {

struct FirehoseSnapshot {
    struct ListMeta {
        std::optional<std::string> resourceVersion;
        std::optional<std::string> continueToken;
    };

    std::optional<ListMeta> metadata;
    std::optional<std::vector<FirehoseEventPtr>> items;
    /// Items left out because they did not decode, and the first one's error.
    std::size_t skippedItems = 0;
    std::string firstSkipError;

    /// Fails (DecodingError) when the page itself is malformed: not an object, metadata or items of
    /// the wrong type. Decoded on the request's thread, off the main thread.
    static FirehoseSnapshot fromJSON(const boost::json::value& value);
};

} // namespace dorvane::events
