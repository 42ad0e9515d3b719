// A borderless tool button that shows a symbol of the SymbolIcons table as a monochrome glyph in a
// named colour, re-tinted whenever the palette changes, so it reads in light and dark alike. A
// checkable one shows its symbol in the accent colour while checked.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QToolButton>

#include <string>
#include <string_view>

namespace dorvane::components::ui {

class SymbolButton : public QToolButton {
    Q_OBJECT
public:
    SymbolButton(std::string_view symbol, SystemColor color, int size, QWidget* parent = nullptr);

    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string_view symbol);
    SystemColor color() const { return color_; }
    void setColor(SystemColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyIcon();

    std::string symbol_;
    SystemColor color_;
    int size_;
};

} // namespace dorvane::components::ui
