#include "Dorvane/client/Gunzip.h"

#include <zlib.h>

#include <algorithm>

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

std::string Gunzip::decompress(std::string_view input)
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

    // One byte beyond the announced size is room enough to see an overrun.
    const std::size_t room = std::size_t(size) + 1;
    std::string output;
    output.resize(std::min<std::size_t>(room, 64 * 1024));
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (produced == output.size()) {
            if (output.size() >= room)
                throw GunzipError(Kind::corrupt); // more data than announced
            output.resize(std::min(room, output.size() + std::min(output.size(), inflateStep)));
        }
        stream.next_out = reinterpret_cast<unsigned char*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = output.size() - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            throw GunzipError(Kind::corrupt); // the data ended early
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw GunzipError(Kind::corrupt);
    }
    // The DEFLATE data must end right before the trailer, and match its size and checksum.
    if (stream.avail_in != 0 || produced != size)
        throw GunzipError(Kind::corrupt);
    output.resize(produced);
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(output.data()), static_cast<uInt>(output.size()));
    if (crc != expectedCrc)
        throw GunzipError(Kind::corrupt);
    return output;
}

} // namespace dorvane::client
