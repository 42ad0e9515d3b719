#include "Dorvane/client/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace dorvane::client {

namespace {
const char* kindText(GunzipError::Kind kind)
{
    switch (kind) {
    case GunzipError::Kind::notGzip: return "The data is not a gzip member.";
    case GunzipError::Kind::truncated: return "The gzip member is truncated.";
    case GunzipError::Kind::corrupt: return "The gzip member is corrupt.";
    case GunzipError::Kind::tooLarge: return "The gzip member is too large.";
    }
    return "";
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct Inflate {
    z_stream stream{};
    bool ready = false;
    Inflate() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflate()
    {
        if (ready)
            inflateEnd(&stream);
    }
};
} // namespace

GunzipError::GunzipError(Kind kind) : std::runtime_error(kindText(kind)), kind_(kind) {}

void Gunzip::decompress(std::string_view input, const std::function<void(std::string_view)>& sink)
{
    using Kind = GunzipError::Kind;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t length = input.size();
    if (length < 20)
        throw GunzipError(Kind::truncated);
    if (bytes[0] != 0x1F || bytes[1] != 0x8B || bytes[2] != 8)
        throw GunzipError(Kind::notGzip);

    const unsigned flags = bytes[3];
    std::size_t p = 10;
    if (flags & 0x04)
        p = 12 + (std::size_t(bytes[10]) | std::size_t(bytes[11]) << 8);
    auto skipZeroTerminated = [&] {
        while (p < length && bytes[p] != 0)
            ++p;
        p += 1;
    };
    if (flags & 0x08)
        skipZeroTerminated();
    if (flags & 0x10)
        skipZeroTerminated();
    if (flags & 0x02)
        p += 2;
    if (length < p + 8)
        throw GunzipError(Kind::truncated);

    const std::uint32_t expectedCrc = littleEndian32(bytes + length - 8);
    const std::uint32_t size = littleEndian32(bytes + length - 4);
    if (size > maximumSize)
        throw GunzipError(Kind::tooLarge);

    Inflate inflater;
    if (!inflater.ready)
        throw GunzipError(Kind::corrupt);
    auto& stream = inflater.stream;
    stream.next_in = const_cast<unsigned char*>(bytes + p);
    stream.avail_in = static_cast<uInt>(length - 8 - p);

    // One small buffer, refilled: what the sink reads is still in the cache.
    const auto chunk = std::make_unique<unsigned char[]>(chunkSize);
    std::size_t produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk.get();
        stream.avail_out = static_cast<uInt>(chunkSize);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            throw GunzipError(Kind::corrupt); // the data ended early
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw GunzipError(Kind::corrupt);
        const std::size_t n = chunkSize - stream.avail_out;
        produced += n;
        if (produced > size)
            throw GunzipError(Kind::corrupt); // more data than announced
        crc = crc32(crc, chunk.get(), static_cast<uInt>(n));
        if (n > 0)
            sink(std::string_view(reinterpret_cast<const char*>(chunk.get()), n));
    }
    // The DEFLATE data must end right before the trailer, and match its size and checksum.
    if (stream.avail_in != 0 || produced != size || crc != expectedCrc)
        throw GunzipError(Kind::corrupt);
}

std::string Gunzip::decompress(std::string_view input)
{
    std::string output;
    output.reserve(std::min(std::size_t(maximumSize), std::max(startingOutput, input.size() * startingRatio)));
    decompress(input, [&](std::string_view part) { output.append(part); });
    return output;
}

} // namespace dorvane::client
