// A push or tool button's symbol drawn in the button's text colour, tinted again whenever its palette
// changes, so that it reads in light and dark alike (the icon theme's own glyphs are dark).
#pragma once

#include <QObject>

#include <string>
#include <string_view>

class QAbstractButton;

namespace dorvane::components::ui {

class ButtonSymbolTint : public QObject {
public:
    /// Owned by `button`, whose icon it sets to `symbol` at once.
    ButtonSymbolTint(QAbstractButton* button, std::string_view symbol);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QAbstractButton* button_;
    std::string symbol_;
};

/// Shows `symbol` on `button` as `ButtonSymbolTint` draws it.
void setButtonSymbol(QAbstractButton* button, std::string_view symbol);

} // namespace dorvane::components::ui
