#include "Dorvane/client/Gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

using dorvane::client::GunzipError;
namespace Gunzip = dorvane::client::Gunzip;

namespace {

void putLittleEndian32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

std::string rawDeflate(const std::string& data)
{
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct Member {
    unsigned flags = 0;
    std::string deflated;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

Member memberOf(const std::string& data)
{
    return {0, rawDeflate(data), std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))),
            std::uint32_t(data.size())};
}

std::string encode(const Member& m)
{
    std::string out = {char(0x1F), char(0x8B), 8, char(m.flags), 0, 0, 0, 0, 0, 3};
    if (m.flags & 0x04) {
        out += char(3);
        out += char(0);
        out += "xyz";
    }
    if (m.flags & 0x08)
        out += std::string("name.txt") + '\0';
    if (m.flags & 0x10)
        out += std::string("a comment") + '\0';
    if (m.flags & 0x02)
        out += "\x12\x34";
    out += m.deflated;
    putLittleEndian32(out, m.crc);
    putLittleEndian32(out, m.size);
    return out;
}

GunzipError::Kind failureOf(const std::string& input)
{
    try {
        Gunzip::decompress(input);
    } catch (const GunzipError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "decoded without error";
    return GunzipError::Kind::notGzip;
}

const std::string text = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps again.";

} // namespace

TEST(Gunzip, DecodesAMemberWithOrWithoutOptionalHeaderFields)
{
    auto member = memberOf(text);
    EXPECT_EQ(Gunzip::decompress(encode(member)), text);
    member.flags = 0x02 | 0x04 | 0x08 | 0x10;
    EXPECT_EQ(Gunzip::decompress(encode(member)), text);
}

TEST(Gunzip, DecodesWhatZlibWrites)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(Gunzip::decompress(encode(memberOf(big))), big);
}

TEST(Gunzip, HeaderFailures)
{
    EXPECT_EQ(failureOf(std::string(19, '\x1F')), GunzipError::Kind::truncated);
    std::string wrongMethod = encode(memberOf(text));
    wrongMethod[2] = 9;
    EXPECT_EQ(failureOf(wrongMethod), GunzipError::Kind::notGzip);
    std::string nameWithoutEnd = {char(0x1F), char(0x8B), 8, 0x08, 0, 0, 0, 0, 0, 3};
    nameWithoutEnd += std::string(20, 'n');
    EXPECT_EQ(failureOf(nameWithoutEnd), GunzipError::Kind::truncated);
    std::string longExtra = {char(0x1F), char(0x8B), 8, 0x04, 0, 0, 0, 0, 0, 3, char(0xFF), char(0x7F)};
    longExtra += std::string(20, 'x');
    EXPECT_EQ(failureOf(longExtra), GunzipError::Kind::truncated);
}

TEST(Gunzip, AnnouncedSizeAboveTheLimitIsTooLarge)
{
    auto member = memberOf(text);
    member.size = Gunzip::maximumSize + 1;
    EXPECT_EQ(failureOf(encode(member)), GunzipError::Kind::tooLarge);
    // At the limit the size is accepted, and the short data is then found corrupt without a
    // 64 MiB allocation up front.
    member.size = Gunzip::maximumSize;
    EXPECT_EQ(failureOf(encode(member)), GunzipError::Kind::corrupt);
    EXPECT_EQ(Gunzip::maximumSize, 64u * 1024 * 1024);
}

TEST(Gunzip, ABombStopsAtItsAnnouncedSizeOrAtTheLimit)
{
    // 80 MiB of zeros deflate to some 80 KB.
    const std::string zeros(80u * 1024 * 1024, '\0');
    auto honest = memberOf(zeros);
    EXPECT_EQ(failureOf(encode(honest)), GunzipError::Kind::tooLarge);
    // A trailer that understates the content: inflating stops one byte past what it announced.
    auto understated = honest;
    understated.size = 4096;
    EXPECT_EQ(failureOf(encode(understated)), GunzipError::Kind::corrupt);
    // Just under the limit it decodes, step by step.
    const std::string largest(Gunzip::maximumSize, 'a');
    EXPECT_EQ(Gunzip::decompress(encode(memberOf(largest))).size(), largest.size());
}

TEST(Gunzip, DataThatDoesNotMatchItsTrailerIsCorrupt)
{
    auto wrongCrc = memberOf(text);
    wrongCrc.crc ^= 1;
    EXPECT_EQ(failureOf(encode(wrongCrc)), GunzipError::Kind::corrupt);

    auto oneMore = memberOf(text);
    oneMore.size += 1;
    EXPECT_EQ(failureOf(encode(oneMore)), GunzipError::Kind::corrupt);

    auto oneLess = memberOf(text);
    oneLess.size -= 1;
    EXPECT_EQ(failureOf(encode(oneLess)), GunzipError::Kind::corrupt);

    auto zeroAnnounced = memberOf(text);
    zeroAnnounced.size = 0;
    zeroAnnounced.deflated = std::string(12, '\xFF');
    EXPECT_EQ(failureOf(encode(zeroAnnounced)), GunzipError::Kind::corrupt);

    auto cutShort = memberOf(text);
    cutShort.deflated.resize(cutShort.deflated.size() / 2);
    EXPECT_EQ(failureOf(encode(cutShort)), GunzipError::Kind::corrupt);
}

TEST(Gunzip, AnEmptyPayloadDecodesToNothing)
{
    EXPECT_EQ(Gunzip::decompress(encode(memberOf(""))), "");
}
