// A borderless copy button: puts its text on the clipboard as plain text. A sensitive value also
// carries the password-manager hint, so that clipboard managers do not keep it in their history.
#pragma once

#include "Dorvane/components/ui/SymbolButton.h"

#include <QString>

class QMimeData;

namespace dorvane::components::ui {

class CopyButton : public SymbolButton {
    Q_OBJECT
public:
    /// `help` is the tooltip and the accessible name.
    CopyButton(const QString& help, bool sensitive, QWidget* parent = nullptr);

    /// What a click puts on the clipboard.
    void setCopiedText(const QString& text) { text_ = text; }
    const QString& copiedText() const { return text_; }

    static QMimeData* clipboardData(const QString& text, bool sensitive);
    static constexpr const char* passwordManagerHintFormat = "x-kde-passwordManagerHint";

private:
    QString text_;
    bool sensitive_;
};

} // namespace dorvane::components::ui
