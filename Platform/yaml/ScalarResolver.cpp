#include "Platform/yaml/ScalarResolver.h"

#include "Platform/yaml/Node.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <utility>

namespace dorvane::yaml {
namespace {

constexpr std::string_view coreTagPrefix = "tag:yaml.org,2002:";

struct Pattern {
    PlainMatch match;
    std::regex expression;
};

const std::vector<Pattern>& patterns()
{
    constexpr auto flags = std::regex::ECMAScript | std::regex::optimize;
    static const std::vector<Pattern> table = {
        {PlainMatch::boolean,
         std::regex("yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF", flags)},
        {PlainMatch::integer,
         std::regex("[-+]?0b[0-1_]+|[-+]?0o?[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|"
                    "[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+",
                    flags)},
        {PlainMatch::floating,
         std::regex("[-+]?(?:[0-9][0-9_]*)(?:\\.[0-9_]*)?(?:[eE][-+]?[0-9]+)?|\\.[0-9_]+(?:[eE][-+][0-9]+)?|"
                    "[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)",
                    flags)},
        {PlainMatch::merge, std::regex("<<", flags)},
        {PlainMatch::null, std::regex("~|null|Null|NULL|", flags)},
        {PlainMatch::timestamp,
         std::regex("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?"
                    "(?:[Tt]|[ \\t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](?:\\.[0-9]*)?"
                    "(?:[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?",
                    flags)},
        {PlainMatch::value, std::regex("=", flags)},
    };
    return table;
}

// Every pattern starts with one of these characters (or matches the empty text), so most
// texts are told apart without running an expression.
bool mayMatchAPattern(std::string_view text)
{
    if (text.empty())
        return true;
    const char first = text.front();
    return (first >= '0' && first <= '9') ||
           std::string_view("+-.~<=yYnNtTfFoO").find(first) != std::string_view::npos;
}

std::string withoutUnderscores(std::string_view text)
{
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c != '_')
            digits.push_back(c);
    }
    return digits;
}

// A plain number's text without its underscores and sign, and whether the sign was a minus.
std::pair<std::string, bool> unsignedDigits(std::string_view text)
{
    std::string digits = withoutUnderscores(text);
    const bool hasSign = !digits.empty() && (digits.front() == '-' || digits.front() == '+');
    const bool negative = hasSign && digits.front() == '-';
    if (hasSign)
        digits.erase(0, 1);
    return {std::move(digits), negative};
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Accumulates a whole number, exactly while it fits and approximately beyond.
struct Magnitude {
    std::uint64_t exact = 0;
    long double approximate = 0;
    bool overflowed = false;

    void scale(std::uint64_t factor)
    {
        approximate *= static_cast<long double>(factor);
        overflowed = overflowed || __builtin_mul_overflow(exact, factor, &exact);
    }
    void plus(std::uint64_t value)
    {
        approximate += static_cast<long double>(value);
        overflowed = overflowed || __builtin_add_overflow(exact, value, &exact);
    }
    bool addDigit(int base, int digit)
    {
        if (digit >= base)
            return false;
        scale(static_cast<std::uint64_t>(base));
        plus(static_cast<std::uint64_t>(digit));
        return true;
    }
};

} // namespace

PlainMatch matchPlain(std::string_view text)
{
    if (!mayMatchAPattern(text))
        return PlainMatch::none;
    for (const Pattern& pattern : patterns()) {
        if (std::regex_match(text.begin(), text.end(), pattern.expression))
            return pattern.match;
    }
    return PlainMatch::none;
}

ScalarType resolveScalar(const Node& scalar)
{
    const std::string& tag = scalar.tag();
    if (tag.starts_with(coreTagPrefix)) {
        const std::string_view name = std::string_view(tag).substr(coreTagPrefix.size());
        if (name == "null")
            return ScalarType::null;
        if (name == "bool")
            return ScalarType::boolean;
        if (name == "int")
            return ScalarType::integer;
        if (name == "float")
            return ScalarType::floating;
        return ScalarType::string;
    }
    const ScalarStyle style = scalar.scalarStyle();
    if (!tag.empty() || (style != ScalarStyle::plain && style != ScalarStyle::any))
        return ScalarType::string;
    switch (matchPlain(scalar.text())) {
    case PlainMatch::boolean: return ScalarType::boolean;
    case PlainMatch::integer: return ScalarType::integer;
    case PlainMatch::floating: return ScalarType::floating;
    case PlainMatch::null: return ScalarType::null;
    default: return ScalarType::string;
    }
}

std::optional<bool> parseBool(std::string_view text)
{
    if (matchPlain(text) != PlainMatch::boolean)
        return std::nullopt;
    const char first = text.front();
    const bool on = first == 'y' || first == 'Y' || first == 't' || first == 'T' ||
                    ((first == 'o' || first == 'O') && (text[1] == 'n' || text[1] == 'N'));
    return on;
}

std::optional<Integer> parseInteger(std::string_view text)
{
    if (matchPlain(text) != PlainMatch::integer)
        return std::nullopt;
    const auto [digits, negative] = unsignedDigits(text);
    std::string_view rest = digits;
    Magnitude magnitude;
    if (rest.find(':') != std::string_view::npos) {
        // Sexagesimal: 190:20:30 is (190 * 60 + 20) * 60 + 30.
        std::size_t start = 0;
        while (true) {
            const std::size_t end = rest.find(':', start);
            const std::string_view part = rest.substr(start, end == std::string_view::npos ? rest.npos : end - start);
            Magnitude value;
            for (char c : part)
                value.addDigit(10, c - '0');
            if (start != 0)
                magnitude.scale(60);
            magnitude.approximate += value.approximate;
            magnitude.overflowed = magnitude.overflowed || value.overflowed ||
                                   __builtin_add_overflow(magnitude.exact, value.exact, &magnitude.exact);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    } else {
        int base = 10;
        if (rest.starts_with("0b")) {
            base = 2;
            rest.remove_prefix(2);
        } else if (rest.starts_with("0x")) {
            base = 16;
            rest.remove_prefix(2);
        } else if (rest.starts_with("0o")) {
            base = 8;
            rest.remove_prefix(2);
        } else if (rest.size() > 1 && rest.front() == '0') {
            base = 8;
            rest.remove_prefix(1);
        }
        for (char c : rest) {
            if (!magnitude.addDigit(base, digitValue(c)))
                return std::nullopt;
        }
    }
    constexpr std::uint64_t int64Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!magnitude.overflowed) {
        if (!negative && magnitude.exact <= int64Limit)
            return Integer{static_cast<std::int64_t>(magnitude.exact)};
        if (negative && magnitude.exact <= int64Limit + 1)
            return Integer{static_cast<std::int64_t>(0 - magnitude.exact)};
        if (!negative)
            return Integer{magnitude.exact};
    }
    const auto value = static_cast<double>(magnitude.approximate);
    return Integer{negative ? -value : value};
}

std::optional<double> parseFloat(std::string_view text)
{
    const PlainMatch match = matchPlain(text);
    if (match != PlainMatch::floating && match != PlainMatch::integer)
        return std::nullopt;
    if (match == PlainMatch::integer) {
        const Integer integer = *parseInteger(text);
        return std::visit([](auto value) { return static_cast<double>(value); }, integer);
    }
    const auto [digits, negative] = unsignedDigits(text);
    std::string_view rest = digits;
    double value = 0;
    if (rest.front() == '.' && rest.size() == 4 && (rest[1] == 'i' || rest[1] == 'I')) {
        value = std::numeric_limits<double>::infinity();
    } else if (rest.front() == '.' && rest.size() == 4 && (rest[1] == 'n' || rest[1] == 'N')) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (rest.find(':') != std::string_view::npos) {
        // Sexagesimal: 190:20:30.15; every part but the last is whole.
        std::size_t start = 0;
        while (true) {
            const std::size_t end = rest.find(':', start);
            const std::string_view part = rest.substr(start, end == std::string_view::npos ? rest.npos : end - start);
            double partValue = 0;
            std::from_chars(part.data(), part.data() + part.size(), partValue);
            value = value * 60 + partValue;
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    } else {
        const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (result.ec == std::errc::result_out_of_range)
            value = std::strtod(std::string(rest).c_str(), nullptr);
        else if (result.ec != std::errc() || result.ptr != rest.data() + rest.size())
            return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace dorvane::yaml
