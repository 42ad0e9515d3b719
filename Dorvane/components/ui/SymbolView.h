// One symbol of the SymbolIcons table, drawn in a named colour at a fixed size. It paints from the
// current palette, so it follows light and dark without being rebuilt.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QWidget>

#include <string>
#include <string_view>

namespace dorvane::components::ui {

class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(std::string_view symbol, SystemColor color, int size, QWidget* parent = nullptr);

    const std::string& symbol() const { return symbol_; }
    SystemColor color() const { return color_; }
    void setSymbol(std::string_view symbol, SystemColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    SystemColor color_;
    int size_;
};

} // namespace dorvane::components::ui
