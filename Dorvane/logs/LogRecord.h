// One log line on its way from a stream to the retained history. The reader that makes it, off the
// main thread, also finds its level, its preview and its width, so the main thread only files it.
#pragma once

#include "Dorvane/logs/LogLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::logs {

struct LogRecord {
    /// Lines longer than this many UTF-8 bytes carry a preview of at most previewBytes.
    static constexpr std::size_t previewThreshold = 8192;
    static constexpr std::size_t previewBytes = 2048;

    std::optional<std::string> container; // none for a single container's stream
    std::string text;                     // the line without its line feed, valid UTF-8
    std::int64_t byteCount = 0;           // UTF-8 length of text, plus that of container when present
    LogLevel level = LogLevel::normal;
    std::optional<std::string> preview;
    std::int64_t columns = 0;             // code points of text: the width a monospaced row needs

    static LogRecord make(std::optional<std::string> container, std::string text);
    /// The records of a batch of lines of one container, in order.
    static std::vector<LogRecord> makeAll(const std::optional<std::string>& container, std::vector<std::string> lines);
    bool operator==(const LogRecord&) const = default;
};

/// The first previewBytes of `text`, cut back (at most three bytes) so that no character is split.
std::string previewOf(const std::string& text);

} // namespace dorvane::logs
