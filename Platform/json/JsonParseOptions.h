// The limits every JSON text the application reads is parsed with.
#pragma once

#include <boost/json/parse_options.hpp>

#include <cstddef>

namespace dorvane {

// How deeply arrays and objects may nest. Boost.JSON's default of 32 refuses real documents: a
// CustomResourceDefinition's schema nests two levels per property level and passes 32 easily.
// The bound stays, because the decoders and serialisers above the parser recurse once per level;
// 1000 is far beyond any schema a cluster serves and keeps that recursion a few hundred KiB of
// stack on any thread.
inline constexpr std::size_t jsonMaximumDepth = 1000;

// Boost.JSON's options with jsonMaximumDepth; pass them to every boost::json::parse.
boost::json::parse_options jsonParseOptions();

} // namespace dorvane
