// A status word with the symbol of its severity: how every list and header shows health. It has no
// background and no border, never animates, and reads as one element "<text>, <severity word>".
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"

namespace dorvane::components::ui {

class StatusChip : public SymbolTextLabel {
    Q_OBJECT
public:
    StatusChip(const QString& text, StatusSeverity severity, QWidget* parent = nullptr);

    StatusSeverity severity() const { return severity_; }
    void setStatus(const QString& text, StatusSeverity severity);
    void setText(const QString& text) { setStatus(text, severity_); }

private:
    void applyStatus();

    StatusSeverity severity_;
};

} // namespace dorvane::components::ui
