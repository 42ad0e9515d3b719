#include "Dorvane/client/Quantity.h"
#include "Dorvane/client/CLocale.h"

#include "Dorvane/client/SpaceTrim.h"

#include <array>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <utility>

namespace dorvane::client {

namespace {

struct Suffix {
    std::string_view text;
    double factor;
    // The factor in billionths, exact; 0 when it does not fit 64 bits.
    std::int64_t nanos;
};

const std::array<Suffix, 15>& suffixes()
{
    static const std::array<Suffix, 15> table{{
        {"Ki", 1024.0, 1024LL * 1000000000LL},
        {"Mi", 1048576.0, 1048576LL * 1000000000LL},
        {"Gi", 1073741824.0, 1073741824LL * 1000000000LL},
        {"Ti", 1099511627776.0, 0},
        {"Pi", 1125899906842624.0, 0},
        {"Ei", 1152921504606846976.0, 0},
        {"n", 1e-9, 1},
        {"u", 1e-6, 1000},
        {"m", 1e-3, 1000000},
        {"k", 1e3, 1000LL * 1000000000LL},
        {"M", 1e6, 1000000LL * 1000000000LL},
        {"G", 1e9, 1000000000LL * 1000000000LL},
        {"T", 1e12, 0},
        {"P", 1e15, 0},
        {"E", 1e18, 0},
    }};
    return table;
}

// What a C-locale strtod accepts over the whole text (no leading space, nothing left over).
std::optional<double> decimalReal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const char first = text.front();
    if (!(first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9')))
        return std::nullopt;
    for (char c : text) // the forms strtod would take beyond decimals (hex, inf, nan) are not quantities
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

// Reads a plain decimal (sign, digits, fraction, exponent) as an exact billionth count times
// `nanosPerUnit`, rounded up; none when it is not such a number or does not fit.
std::optional<std::int64_t> exactNanos(std::string_view text, std::int64_t nanosPerUnit)
{
    if (!decimalReal(text))
        return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    std::string digits;
    int pointShift = 0; // digits after the point
    bool seenPoint = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            seenPoint = true;
            continue;
        }
        digits += text[i];
        if (seenPoint)
            ++pointShift;
    }
    long exponent = 0;
    if (i < text.size()) {
        exponent = std::strtol(std::string(text.substr(i + 1)).c_str(), nullptr, 10);
        if (exponent > 400 || exponent < -400)
            return std::nullopt;
    }
    // value = digits x 10^(exponent - pointShift) x nanosPerUnit. Trailing zeros move into the
    // exponent and the unit's powers of ten join it, so that the product below stays far inside
    // 128 bits: at most 29 significant digits times a factor below 2^31.
    std::size_t start = digits.find_first_not_of('0');
    if (start == std::string::npos)
        return 0;
    digits = digits.substr(start);
    long shift = exponent - pointShift;
    while (digits.back() == '0') {
        digits.pop_back();
        ++shift;
    }
    for (; nanosPerUnit % 10 == 0; nanosPerUnit /= 10)
        ++shift;
    if (digits.size() > 29)
        return std::nullopt;
    // Each significant digit and each power of ten left over makes the value at least ten times
    // larger; past 20 of them it cannot fit 64 bits whatever the factor.
    if (long(digits.size()) + shift > 20)
        return std::nullopt;
    using Wide = __int128;
    Wide mantissa = 0;
    for (char c : digits)
        mantissa = mantissa * 10 + (c - '0');
    mantissa *= nanosPerUnit;
    const Wide limit = Wide(std::numeric_limits<std::int64_t>::max());
    for (; shift > 0; --shift) {
        if (mantissa > limit)
            return std::nullopt;
        mantissa *= 10;
    }
    bool remainder = false;
    for (; shift < 0; ++shift) {
        if (mantissa % 10 != 0)
            remainder = true;
        mantissa /= 10;
        if (mantissa == 0 && shift < -40)
            break;
    }
    // Round towards positive infinity, as the server rounds quantities up to their finest unit.
    if (remainder && !negative)
        mantissa += 1;
    if (mantissa > limit)
        return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(mantissa);
    return negative ? -magnitude : magnitude;
}

// A quantity text taken apart: its decimal number, read as a real, and its suffix.
struct QuantityParts {
    std::string_view number;
    double value;
    const Suffix* suffix; // null for a plain number
};

// The first suffix that leaves a decimal number in front of it, else the whole text as a plain
// number; none when neither reading works.
std::optional<QuantityParts> splitQuantity(std::string_view text)
{
    text = trimSpaceSeparators(text);
    if (text.empty())
        return std::nullopt;
    for (const auto& suffix : suffixes()) {
        if (text.size() <= suffix.text.size() || !text.ends_with(suffix.text))
            continue;
        const auto number = text.substr(0, text.size() - suffix.text.size());
        if (auto value = decimalReal(number))
            return QuantityParts{number, *value, &suffix};
    }
    if (auto value = decimalReal(text))
        return QuantityParts{text, *value, nullptr};
    return std::nullopt;
}

} // namespace

std::optional<double> parseQuantity(std::string_view text)
{
    const auto parts = splitQuantity(text);
    if (!parts)
        return std::nullopt;
    return parts->suffix ? parts->value * parts->suffix->factor : parts->value;
}

std::optional<std::int64_t> parseNanoQuantity(std::string_view text)
{
    const auto parts = splitQuantity(text);
    if (!parts)
        return std::nullopt;
    if (!parts->suffix)
        return exactNanos(parts->number, 1000000000);
    if (parts->suffix->nanos == 0)
        return std::nullopt;
    return exactNanos(parts->number, parts->suffix->nanos);
}

namespace {

// A whole double as decimal digits. Converting one at or beyond 2^63 to an integer is undefined;
// such values are printed from the double itself.
std::string wholeNumberText(double whole)
{
    if (std::abs(whole) < 0x1p63)
        return std::to_string(static_cast<std::int64_t>(whole));
    char text[400];
    char* end = std::to_chars(text, text + sizeof text, whole, std::chars_format::fixed, 0).ptr;
    return std::string(text, end);
}

} // namespace

std::string formatMillicores(double cores)
{
    return wholeNumberText(std::ceil(std::round(cores * 1e9) / 1e6)) + "m";
}

std::string formatMillicoresFromNano(std::int64_t nanocores)
{
    // Ceiling division that is also right for negative counts.
    std::int64_t millis = nanocores / 1000000;
    if (nanocores % 1000000 > 0)
        ++millis;
    return std::to_string(millis) + "m";
}

std::string formatMebibytes(double bytes)
{
    return wholeNumberText(std::floor(bytes * (1.0 / 1048576.0))) + "Mi";
}

} // namespace dorvane::client
