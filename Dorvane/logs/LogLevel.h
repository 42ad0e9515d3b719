// The level a log line is drawn in, read from the line's own words.
#pragma once

#include <string_view>

namespace dorvane::logs {

enum class LogLevel { normal, warning, error };

/// Case-sensitive, in one pass over the bytes: "ERRO" anywhere, or "FATAL" / "PANIC" whole, is an
/// error (and wins over an earlier "WARN"); "WARN" is a warning. Keywords count inside longer words.
LogLevel detectLogLevel(std::string_view text);

} // namespace dorvane::logs
