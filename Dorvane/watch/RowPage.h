// One page of a Table LIST with its rows built, as the decoding thread hands it over.
#pragma once

#include "Dorvane/watch/RowItem.h"

#include <boost/json/fwd.hpp>

#include <memory>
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

    // Decodes a body piece by piece as it arrives, in the pass streamed() makes: the rows and
    // errors of fromBody of the whole body, without the whole text ever made. The pieces are kept
    // until the end, so that a page the pass does not take still reaches the tree decoder whole.
    class BodyReader {
    public:
        BodyReader();
        ~BodyReader();
        BodyReader(const BodyReader&) = delete;
        BodyReader& operator=(const BodyReader&) = delete;

        void write(std::string piece);
        // Throws DecodingError as fromBody does.
        RowPage finish();

    private:
        struct Pass;
        std::unique_ptr<Pass> pass_; // null once the pass has left the page to the tree decoder
        std::vector<std::string> pieces_;
    };
};

} // namespace dorvane::watch
