// Turns bytes that should be UTF-8 into text, replacing each invalid or cut sequence with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::client {

std::string decodeUtf8Lossy(std::string_view bytes);

} // namespace dorvane::client
