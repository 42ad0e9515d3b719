#include "Dorvane/logs/LogLineWrap.h"

#include <algorithm>

namespace dorvane::logs {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The offset just past the character that starts at `at`.
std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    ++at;
    while (at < text.size() && isContinuation(text[at]))
        ++at;
    return at;
}

// Calls `rowStart(offset)` for each row after the first, until it returns false.
template <typename RowStart>
void forEachRowStart(std::string_view text, std::size_t columns, RowStart&& rowStart)
{
    columns = std::max<std::size_t>(columns, 1);
    std::size_t used = 0; // characters on the current row, the spaces after its last word included
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t word = at;
        std::size_t length = 0;
        while (at < text.size() && !isSpace(text[at])) {
            at = nextCharacter(text, at);
            ++length;
        }
        if (used > 0 && used + length > columns) {
            if (!rowStart(word))
                return;
            used = 0;
        }
        if (used == 0 && length > columns) {
            // A word longer than a row is the only place a row breaks inside a word.
            std::size_t piece = word;
            for (std::size_t left = length; left > columns; left -= columns) {
                for (std::size_t i = 0; i < columns; ++i)
                    piece = nextCharacter(text, piece);
                if (!rowStart(piece))
                    return;
            }
            length = (length - 1) % columns + 1;
        }
        used += length;
        while (at < text.size() && isSpace(text[at])) {
            ++at;
            ++used;
        }
    }
}

} // namespace

std::vector<std::size_t> wrappedRowStarts(std::string_view text, std::size_t columns)
{
    std::vector<std::size_t> starts{0};
    forEachRowStart(text, columns, [&](std::size_t start) {
        starts.push_back(start);
        return true;
    });
    return starts;
}

std::size_t wrappedRowCount(std::string_view text, std::size_t columns, std::size_t limit)
{
    std::size_t count = 1;
    forEachRowStart(text, columns, [&](std::size_t) { return ++count < limit; });
    return std::min(count, std::max<std::size_t>(limit, 1));
}

} // namespace dorvane::logs
