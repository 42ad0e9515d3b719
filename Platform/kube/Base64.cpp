#include "Platform/kube/Base64.h"

#include <array>
#include <cstdint>

namespace dorvane::kube {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto reverse = makeReverse();

} // namespace

std::string encodeBase64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2)
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t fill = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ++fill;
            continue;
        }
        if (fill > 0)
            return std::nullopt; // data after the fill
        const int value = reverse[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        ++symbols;
        accumulator = (accumulator << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    const std::size_t tail = symbols % 4;
    if (tail == 1 || fill > 2 || (fill > 0 && (tail + fill) % 4 != 0))
        return std::nullopt;
    if ((accumulator & ((1u << bits) - 1)) != 0)
        return std::nullopt; // stray bits: not what an encoder writes
    return out;
}

std::optional<std::string> decodeStrictBase64(std::string_view text)
{
    // Release payloads are megabytes of this: whole groups at a time, one check of the symbols at
    // the end (any character outside the alphabet reads as -1 and sets the sign bit).
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    const std::size_t fill = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t groups = text.size() / 4 - (fill > 0 ? 1 : 0);
    std::string out(text.size() / 4 * 3 - fill, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int invalid = 0;
    for (std::size_t g = 0; g < groups; ++g, in += 4, o += 3) {
        const int a = reverse[in[0]], b = reverse[in[1]], c = reverse[in[2]], d = reverse[in[3]];
        invalid |= a | b | c | d;
        const std::uint32_t n = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        o[0] = static_cast<unsigned char>(n >> 16);
        o[1] = static_cast<unsigned char>(n >> 8);
        o[2] = static_cast<unsigned char>(n);
    }
    if (fill > 0) {
        const int a = reverse[in[0]], b = reverse[in[1]], c = fill == 1 ? reverse[in[2]] : 0;
        invalid |= a | b | c;
        if (invalid >= 0) {
            const std::uint32_t n = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
            if ((n & (fill == 1 ? 0xFFu : 0xFFFFu)) != 0)
                return std::nullopt; // stray bits: not what an encoder writes
            o[0] = static_cast<unsigned char>(n >> 16);
            if (fill == 1)
                o[1] = static_cast<unsigned char>(n >> 8);
        }
    }
    if (invalid < 0 || out.empty())
        return std::nullopt;
    return out;
}

} // namespace dorvane::kube
