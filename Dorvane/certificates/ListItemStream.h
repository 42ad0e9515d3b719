// A list response decoded as its body arrives: one pass of the JSON parser over the chunks, each
// element of the root's "items" built alone (only the members its decoder reads) and handed over as
// it ends, so that neither the body's text nor a tree of the whole list is ever held.
//
// The outcome is the one of decoding the whole document's tree: bad JSON anywhere fails with the
// parser's message at the root even when an item failed before it; then a root that is not an
// object, an "items" that is not an array, or the first item whose decoder throws. Of two "items"
// keys the last one counts, as in the tree.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace dorvane::certificates {

class ListItemStream {
public:
    /// Decodes one element of "items" (at `path`, "items[3]"); may throw as a tree decoder does.
    using OnItem = std::function<void(const boost::json::value& item, const client::json::CodingPath& path)>;

    /// `fields`: the members an element's decoder reads. `onRestart` is called when a later "items"
    /// key replaces what the earlier one gave.
    ListItemStream(ItemFields fields, OnItem onItem, std::function<void()> onRestart);
    ~ListItemStream();
    ListItemStream(const ListItemStream&) = delete;
    ListItemStream& operator=(const ListItemStream&) = delete;

    /// The next piece of the body. Never fails: a fault waits for finish().
    void write(std::string_view chunk);
    /// After the last piece: throws the document's DecodingError, or the first item's failure.
    void finish();

private:
    class Handler;
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace dorvane::certificates
