// The frozen text of some retained log lines, as saved to a file or copied: each line (its full
// text, never its preview) after "[<container>] " when it has one, each ending in a line feed.
#pragma once

#include "Dorvane/logs/BufferedLogLine.h"

#include <concepts>
#include <ranges>
#include <string>

namespace dorvane::logs {

struct LogExportSnapshot {
    std::string text;

    LogExportSnapshot() = default;
    template <typename Lines>
        requires std::same_as<std::ranges::range_value_t<Lines>, BufferedLogLine>
    explicit LogExportSnapshot(const Lines& lines)
    {
        for (const BufferedLogLine& line : lines)
            append(line);
    }

    static LogExportSnapshot withText(std::string text)
    {
        LogExportSnapshot snapshot;
        snapshot.text = std::move(text);
        return snapshot;
    }

    bool operator==(const LogExportSnapshot&) const = default;

private:
    void append(const BufferedLogLine& line);
};

} // namespace dorvane::logs
