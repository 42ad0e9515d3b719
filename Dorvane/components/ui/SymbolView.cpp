/*
 * Paints one tinted glyph, asking for its pixmap again at each paint with the palette and pixel
 * ratio of that moment.
 */
#include "Dorvane/components/ui/SymbolView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"

#include <QPainter>

namespace dorvane::components::ui {

SymbolView::SymbolView(std::string_view symbol, SystemColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(size_, size_);
}

void SymbolView::setSymbol(std::string_view symbol, SystemColor color)
{
    if (symbol_ == symbol && color_ == color)
        return;
    symbol_ = symbol;
    color_ = color;
    // The side never changes after construction, so a new symbol needs no new layout.
    update();
}

QSize SymbolView::sizeHint() const
{
    return {size_, size_};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    const QPixmap glyph =
        SymbolIcons::tintedPixmap(symbol_, size_, DesignTokens::color(color_, palette()), devicePixelRatioF());
    // A symbol without an icon leaves the square blank but still occupying its place.
    if (glyph.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint((width() - size_) / 2, (height() - size_) / 2), glyph);
}

} // namespace dorvane::components::ui
