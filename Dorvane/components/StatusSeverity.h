// The one seven-step health scale of every list, chip and banner, with how each step is drawn and read.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <string>
#include <string_view>

namespace dorvane::components {

enum class StatusSeverity {
    ok,
    progressing,
    warning,
    error,
    terminating,
    inactive,
    unknown,
};

// The symbol of the step (a name of the SymbolIcons table).
std::string_view severitySymbolName(StatusSeverity severity);
// The colour of the symbol in a status chip: `ok` is drawn secondary so that healthy rows stay quiet.
SystemColor severitySymbolColor(StatusSeverity severity);
// The colour of the step where it tints a banner or a count: `ok` is green there.
SystemColor severityTint(StatusSeverity severity);
// The spoken word: "healthy", "progressing", "degraded", "failed", "terminating", "completed", "unknown".
std::string_view severityLabel(StatusSeverity severity);

// What assistive technology reads for a chip: the text alone when it already says the severity's word
// (compared without regard to case), else "<text>, <word>".
std::string statusChipAccessibilityLabel(std::string_view text, StatusSeverity severity);

} // namespace dorvane::components
