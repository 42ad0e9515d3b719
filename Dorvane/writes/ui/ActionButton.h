// A labelled button with a symbol, as the write controls show them, that remembers whether Alt (the
// Option key of the shortcuts) was held by the click that triggered it: read from the click's own
// mouse event, since the desktop's idea of the keyboard state may lag behind a synthetic or remote click.
#pragma once

#include "Dorvane/components/ui/SymbolButton.h"

namespace dorvane::writes::ui {

class ActionButton : public components::ui::SymbolButton {
    Q_OBJECT
public:
    ActionButton(const QString& text, std::string_view symbol, QWidget* parent = nullptr);

    /// During a `clicked` slot: whether Alt was held for that click.
    bool optionHeldAtClick() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool altHeld_ = false;
};

} // namespace dorvane::writes::ui
