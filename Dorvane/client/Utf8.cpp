#include "Dorvane/client/Utf8.h"

#include <cstdint>
#include <cstring>

namespace dorvane::client {

std::string decodeUtf8Lossy(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are copied whole, eight bytes tested at a time.
        std::size_t run = i;
        for (std::uint64_t word = 0; run + 8 <= n; run += 8) {
            std::memcpy(&word, p + run, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        while (run < n && p[run] < 0x80)
            ++run;
        if (run > i) {
            text.append(bytes.data() + i, run - i);
            i = run;
            continue;
        }
        const unsigned char lead = p[i];
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            text += replacement;
            ++i;
            continue;
        }
        // The maximal valid prefix is replaced by one U+FFFD when the sequence is cut or broken.
        std::size_t valid = 1;
        while (valid < length && i + valid < n) {
            const unsigned char c = p[i + valid];
            const bool ok = valid == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            if (!ok)
                break;
            ++valid;
        }
        if (valid == length)
            text.append(bytes.substr(i, length));
        else
            text += replacement;
        i += valid;
    }
    return text;
}

} // namespace dorvane::client
