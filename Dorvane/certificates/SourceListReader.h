// A source list response read into `List` as it arrives (see ListItemStream): each item decoded by
// its mirror and kept by `List::add`, which parses the certificates it repeats once.
#pragma once

#include "Dorvane/certificates/CertificateParseCache.h"
#include "Dorvane/certificates/ListItemStream.h"

#include <string_view>

namespace dorvane::certificates {

template <typename Mirror, typename List>
class SourceListReader {
public:
    SourceListReader()
        : stream_(
              Mirror::Item::fields,
              [this](const boost::json::value& item, const client::json::CodingPath& path) {
                  list_.add(Mirror::Item::fromJSON(item, path), parsed_);
              },
              [this] { list_ = List{}; })
    {
    }
    SourceListReader(const SourceListReader&) = delete;
    SourceListReader& operator=(const SourceListReader&) = delete;

    void write(std::string_view chunk) { stream_.write(chunk); }
    /// The list, or the error decoding the whole body would give.
    List finish()
    {
        stream_.finish();
        return std::move(list_);
    }

private:
    List list_;
    CertificateParseCache parsed_;
    ListItemStream stream_; // last: its callbacks use the members above
};

} // namespace dorvane::certificates
