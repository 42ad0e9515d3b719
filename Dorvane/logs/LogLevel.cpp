#include "Dorvane/logs/LogLevel.h"

#include <cstring>

namespace dorvane::logs {

LogLevel detectLogLevel(std::string_view text)
{
    const std::size_t length = text.size();
    if (length < 4)
        return LogLevel::normal;
    const char* bytes = text.data();
    bool warning = false;
    // Every keyword starts with an upper-case E, F, P or W: memchr-like skipping keeps it one pass.
    for (std::size_t i = 0; i + 4 <= length; ++i) {
        const char c = bytes[i];
        if (c != 'E' && c != 'F' && c != 'P' && c != 'W')
            continue;
        if (std::memcmp(bytes + i, "ERRO", 4) == 0)
            return LogLevel::error;
        if (i + 4 < length && (std::memcmp(bytes + i, "FATAL", 5) == 0 || std::memcmp(bytes + i, "PANIC", 5) == 0))
            return LogLevel::error;
        if (std::memcmp(bytes + i, "WARN", 4) == 0)
            warning = true;
    }
    return warning ? LogLevel::warning : LogLevel::normal;
}

} // namespace dorvane::logs
