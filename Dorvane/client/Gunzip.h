// Decodes one gzip member held in memory (the Helm release payload). Every caller shares its bound:
// whoever can write a Secret the app reads must not make it allocate more than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Largest uncompressed size accepted: 64 MiB, the client's read-body cap. Four payloads decoded at
// once then stay far below what a crafted trailer announcing 512 MiB each would have cost.
inline constexpr std::uint32_t maximumSize = 64 * 1024 * 1024;
// The uncompressed bytes go out in runs of at most this many, from one buffer refilled.
inline constexpr std::size_t chunkSize = 64 * 1024;
// The whole output is reserved at this many times the member's own size (what text commonly
// inflates to), and at least at `startingOutput`.
inline constexpr std::size_t startingRatio = 8;
inline constexpr std::size_t startingOutput = 64 * 1024;

// Hands the uncompressed bytes to `sink` in order, as they inflate. A trailer announcing more than
// `maximumSize` is `tooLarge`; below it the announced size only bounds the output, never sizes a
// buffer, so a member that stops short costs only what it holds. The data must end exactly at its
// announced size with a matching CRC-32; otherwise the member is `corrupt`, since a damaged or
// shortened payload must never pass as good: `sink` may then have seen part of it, and its caller
// must drop what it made of it.
void decompress(std::string_view input, const std::function<void(std::string_view)>& sink);

// The same, gathered: the output's room is reserved from the member's own size, not the trailer's.
std::string decompress(std::string_view input);

} // namespace Gunzip

} // namespace dorvane::client
