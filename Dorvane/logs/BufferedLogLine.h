// One retained log line as the views show it, numbered by the buffer model in arrival order.
#pragma once

#include "Dorvane/logs/LogRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::logs {

struct BufferedLogLine {
    std::int64_t id = 0; // from 1, strictly increasing for the life of a model, never reused
    std::optional<std::string> container;
    std::string text;
    std::int64_t byteCount = 0;
    LogLevel level = LogLevel::normal;
    std::optional<std::string> preview;
    std::int64_t columns = 0;

    BufferedLogLine() = default;
    BufferedLogLine(std::int64_t id, std::optional<std::string> container, std::string text);
    BufferedLogLine(std::int64_t id, LogRecord&& record);

    bool operator==(const BufferedLogLine&) const = default;
};

} // namespace dorvane::logs
