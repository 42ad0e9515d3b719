/*
 * Builds records from raw lines, measuring each text before moving it into its record. makeAll()
 * passes a batch through make(), which calls previewOf() only above the threshold.
 */
#include "Dorvane/logs/LogRecord.h"

namespace dorvane::logs {

namespace {
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
} // namespace

std::string previewOf(const std::string& text)
{
    // If a three-byte character starts at 2047, text[2048] is a continuation byte, so the cut
    // moves back to 2047 and drops that character whole. A text that fits entirely has cut == size
    // and skips the loop.
    std::size_t cut = std::min(text.size(), LogRecord::previewBytes);
    // A prefix decodes when the byte after it starts a character; at most three steps back.
    for (int step = 0; step < 3 && cut > 0 && cut < text.size() && isContinuation(static_cast<unsigned char>(text[cut]));
         ++step)
        --cut;
    return text.substr(0, cut);
}

LogRecord LogRecord::make(std::optional<std::string> container, std::string text)
{
    LogRecord record;
    record.byteCount = static_cast<std::int64_t>(text.size() + (container ? container->size() : 0));
    record.level = detectLogLevel(text);
    if (text.size() > previewThreshold)
        record.preview = previewOf(text);
    std::int64_t columns = 0;
    for (char c : text)
        columns += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    record.columns = columns;
    // The moves come last because the size, level, preview and column steps above still read both
    // arguments.
    record.container = std::move(container);
    record.text = std::move(text);
    return record;
}

std::vector<LogRecord> LogRecord::makeAll(const std::optional<std::string>& container, std::vector<std::string> lines)
{
    std::vector<LogRecord> records;
    records.reserve(lines.size());
    // Each record gets its own copy of the container name, while the line's text is moved.
    for (auto& line : lines)
        records.push_back(make(container, std::move(line)));
    return records;
}

} // namespace dorvane::logs
