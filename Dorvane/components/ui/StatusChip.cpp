#include "Dorvane/components/ui/StatusChip.h"

#include "Dorvane/components/ui/AccessibilitySettings.h"
#include "Dorvane/components/ui/DesignTokens.h"

namespace dorvane::components::ui {

StatusChip::StatusChip(const QString& text, StatusSeverity severity, QWidget* parent)
    : SymbolTextLabel(parent), severity_(severity)
{
    setTextFont(DesignTokens::captionMedium());
    setPadding(QMargins(8, 3, 8, 3));
    setSpacing(4);
    SymbolTextLabel::setText(text);
    applyStatus();
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::increasedContrastChanged, this,
            [this] { applyStatus(); });
}

void StatusChip::setStatus(const QString& text, StatusSeverity severity)
{
    severity_ = severity;
    SymbolTextLabel::setText(text);
    applyStatus();
}

void StatusChip::applyStatus()
{
    setSymbol(severitySymbolName(severity_), severitySymbolColor(severity_));
    // A healthy chip stays quiet in secondary, unless the user asked for more contrast.
    const bool quiet = severity_ == StatusSeverity::ok && !AccessibilitySettings::shared().increasedContrast();
    setTextColor(quiet ? SystemColor::secondary : SystemColor::primary);
    setAccessibleName(QString::fromStdString(statusChipAccessibilityLabel(text().toStdString(), severity_)));
}

} // namespace dorvane::components::ui
