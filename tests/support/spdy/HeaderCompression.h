// The header blocks of one SPDY/3 session: each direction is a single zlib stream primed with the
// protocol's dictionary, flushed (Z_SYNC_FLUSH) at the end of every block.
#pragma once

#include "tests/support/spdy/SpdyFrame.h"

#include <memory>
#include <string>
#include <string_view>

namespace kubetest::spdy {

class HeaderCompression {
public:
    HeaderCompression();
    ~HeaderCompression();
    HeaderCompression(const HeaderCompression&) = delete;
    HeaderCompression& operator=(const HeaderCompression&) = delete;

    // The compressed block for `headers`, continuing this side's stream.
    std::string compress(const Headers& headers);
    // The headers of one compressed block from the peer; throws ProtocolError for a damaged, oversized or
    // malformed block.
    Headers decompress(std::string_view block);

    // The SPDY/3 zlib dictionary (1423 bytes).
    static std::string_view dictionary();

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
};

}  // namespace kubetest::spdy
