// The few UTF-8 conversions the engine needs; invalid input decodes to U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorinex::engine {

void appendUtf8(std::string& out, std::uint32_t codepoint);
std::vector<std::uint32_t> decodeUtf8(std::string_view text);

} // namespace sorinex::engine
