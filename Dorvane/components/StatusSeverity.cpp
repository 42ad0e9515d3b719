#include "Dorvane/components/StatusSeverity.h"

#include "Dorvane/components/UnicodeText.h"

namespace dorvane::components {

std::string_view severitySymbolName(StatusSeverity severity)
{
    switch (severity) {
    case StatusSeverity::ok: return "checkmark.circle.fill";
    case StatusSeverity::progressing: return "arrow.triangle.2.circlepath.circle.fill";
    case StatusSeverity::warning: return "exclamationmark.triangle.fill";
    case StatusSeverity::error: return "xmark.octagon.fill";
    case StatusSeverity::terminating: return "minus.circle.fill";
    case StatusSeverity::inactive: return "checkmark.circle";
    case StatusSeverity::unknown: return "questionmark.circle.fill";
    }
    return "questionmark.circle.fill";
}

SystemColor severitySymbolColor(StatusSeverity severity)
{
    return severity == StatusSeverity::ok ? SystemColor::secondary : severityTint(severity);
}

SystemColor severityTint(StatusSeverity severity)
{
    switch (severity) {
    case StatusSeverity::ok: return SystemColor::green;
    case StatusSeverity::progressing: return SystemColor::blue;
    case StatusSeverity::warning: return SystemColor::orange;
    case StatusSeverity::error: return SystemColor::red;
    case StatusSeverity::terminating: return SystemColor::purple;
    case StatusSeverity::inactive: return SystemColor::gray;
    case StatusSeverity::unknown: return SystemColor::gray;
    }
    return SystemColor::gray;
}

std::string_view severityLabel(StatusSeverity severity)
{
    switch (severity) {
    case StatusSeverity::ok: return "healthy";
    case StatusSeverity::progressing: return "progressing";
    case StatusSeverity::warning: return "degraded";
    case StatusSeverity::error: return "failed";
    case StatusSeverity::terminating: return "terminating";
    case StatusSeverity::inactive: return "completed";
    case StatusSeverity::unknown: return "unknown";
    }
    return "unknown";
}

std::string statusChipAccessibilityLabel(std::string_view text, StatusSeverity severity)
{
    const std::string_view word = severityLabel(severity);
    if (equalIgnoringCase(text, word))
        return std::string(text);
    std::string label(text);
    label += ", ";
    label += word;
    return label;
}

} // namespace dorvane::components
