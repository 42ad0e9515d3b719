#include "Dorvane/logs/BufferedLogLine.h"

namespace dorvane::logs {

BufferedLogLine::BufferedLogLine(std::int64_t lineId, std::optional<std::string> lineContainer, std::string lineText)
    : BufferedLogLine(lineId, LogRecord::make(std::move(lineContainer), std::move(lineText)))
{
}

BufferedLogLine::BufferedLogLine(std::int64_t lineId, LogRecord&& record)
    : id(lineId), container(std::move(record.container)), text(std::move(record.text)), byteCount(record.byteCount),
      level(record.level), preview(std::move(record.preview)), columns(record.columns)
{
}

} // namespace dorvane::logs
