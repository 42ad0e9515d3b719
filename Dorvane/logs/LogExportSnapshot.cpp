/*
 * Appends one line in place, so the constructor's loop builds the text in range order.
 */
#include "Dorvane/logs/LogExportSnapshot.h"

namespace dorvane::logs {

void LogExportSnapshot::append(const BufferedLogLine& line)
{
    if (line.container) {
        text += '[';
        text += *line.container;
        text += "] ";
    }
    text += line.text;
    text += '\n';
}

} // namespace dorvane::logs
