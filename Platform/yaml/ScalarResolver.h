// YAML 1.1 type resolution of scalars, shared by the JSON conversion and the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace dorvane::yaml {

class Node;

// Which YAML 1.1 pattern a plain text matches, tested in this order.
enum class PlainMatch { boolean, integer, floating, merge, null, timestamp, value, none };
PlainMatch matchPlain(std::string_view text);

// What a scalar means once read.
enum class ScalarType { null, boolean, integer, floating, string };

// A scalar node's type: an explicit core tag (!!null, !!bool, !!int, !!float, !!str) decides;
// otherwise a plain (or free-style) scalar follows the patterns, where timestamps, "<<" and "="
// stay strings; quoted and block scalars, the "!" tag and other tags are strings.
ScalarType resolveScalar(const Node& scalar);

// The values of the patterns; empty when the text does not spell one.
std::optional<bool> parseBool(std::string_view text);
// Exact when it fits int64 (or uint64 above it); a double beyond that, as JSON parsers do.
using Integer = std::variant<std::int64_t, std::uint64_t, double>;
std::optional<Integer> parseInteger(std::string_view text);
std::optional<double> parseFloat(std::string_view text);

} // namespace dorvane::yaml
