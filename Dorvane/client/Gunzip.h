// Decodes one gzip member held in memory (the Helm release payload).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dorvane::client {

class GunzipError : public std::runtime_error {
public:
    enum class Kind { notGzip, truncated, corrupt, tooLarge };
    explicit GunzipError(Kind kind);
    Kind kind() const { return kind_; }
    bool operator==(const GunzipError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

namespace Gunzip {

// Largest uncompressed size accepted: 512 MiB.
inline constexpr std::uint32_t maximumSize = 536870912;

// The uncompressed bytes. The trailer's size is never trusted for allocation: the output grows as
// the data inflates. The data must end exactly at its announced size with a matching CRC-32;
// otherwise the member is `corrupt`, since a damaged or shortened payload must never pass as good.
std::string decompress(std::string_view input);

} // namespace Gunzip

} // namespace dorvane::client
