// One page of a Table LIST with its rows built, as the decoding thread hands it over.
#pragma once

#include "Dorvane/watch/RowItem.h"

#include <boost/json/fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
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
    // The same rows and errors as fromJSON of the parsed body: streamed() where it decodes the page,
    // else fromJSON.
    static RowPage fromBody(std::string_view body);
    // The page decoded in one pass over the text, rows built as they end; none where the pass does
    // not take the page as it stands (bad JSON, a wrong type, a missing or twice-given key).
    static std::optional<RowPage> streamed(std::string_view body);
};

} // namespace dorvane::watch
