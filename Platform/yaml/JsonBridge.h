// Conversion between the YAML node tree and Boost.JSON values.
#pragma once

#include "Platform/yaml/Node.h"

#include <boost/json/value.hpp>

namespace dorvane::yaml {

// Reads a tree as JSON: mappings become objects (keys by their text, the last of duplicate keys
// winning; a "<<" merge key copies in the members of the mapping or mappings it holds that the
// mapping does not set itself), sequences arrays, scalars by resolveScalar (integers exact in
// int64, or uint64 above it). Throws YamlError for a scalar whose tag asks for a type its text does
// not spell (invalidValue), for infinities and NaN (notRepresentable) and for a merge key that
// holds no mappings (invalidMerge).
boost::json::value toJson(const Node& node);

// Builds a tree from JSON: objects keep their member order; a string that holds a line feed becomes
// a literal block; a string that would read as another type when plain (YAML 1.1: "yes", "123",
// "null", "", a date, ...) is single-quoted; integers in decimal; a double that is whole and below
// 1e15 in magnitude is written as an integer, any other double in its shortest exact form with a
// fraction or an exponent. Throws YamlError (nestingLimit) beyond `maxDepth` levels.
Node fromJson(const boost::json::value& value, std::size_t maxDepth = 512);

// The scalar text fromJson writes for a double.
std::string formatDouble(double value);

} // namespace dorvane::yaml
