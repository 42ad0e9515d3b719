// One page of a Table LIST with its rows built, as the decoding thread hands it over.
#pragma once

#include "Dorvane/watch/RowItem.h"

#include <boost/json/fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::watch {

struct RowPage {
    std::optional<std::vector<TableColumnDefinition>> columns;
    std::optional<std::string> resourceVersion;
    std::optional<std::string> continueToken;
    std::vector<Row> rows; // the page's rows that have a name, in the server's order

    static RowPage from(KubeTable table);
    // Throws DecodingError as KubeTable::fromJSON does.
    static RowPage fromJSON(const boost::json::value& value);
};

} // namespace dorvane::watch
