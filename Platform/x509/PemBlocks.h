// The blocks of a PEM text (RFC 7468), read by the lax grammar: any line length, white space
// anywhere in the body, LF or CR LF. A block that is broken (no END of its own label before the next
// BEGIN or the end, a body that is empty or not Base64) is skipped and the rest is still read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::x509 {

struct PemBlock {
    std::string label;
    std::vector<std::uint8_t> bytes;
};

struct PemText {
    std::vector<PemBlock> blocks; // the readable blocks, in text order
    std::size_t brokenBlocks = 0; // BEGIN lines whose block could not be read
};

PemText readPemBlocks(std::string_view text);

} // namespace dorvane::x509
