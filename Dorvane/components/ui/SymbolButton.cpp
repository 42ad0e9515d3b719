#include "Dorvane/components/ui/SymbolButton.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"

#include <QEvent>
#include <QIcon>

namespace dorvane::components::ui {

SymbolButton::SymbolButton(std::string_view symbol, SystemColor color, int size, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), color_(color), size_(size)
{
    setAutoRaise(true);
    setIconSize(QSize(size_, size_));
    connect(this, &QToolButton::toggled, this, [this] { applyIcon(); });
    applyIcon();
}

void SymbolButton::setSymbol(std::string_view symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    applyIcon();
}

void SymbolButton::setColor(SystemColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    applyIcon();
}

void SymbolButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyIcon();
}

void SymbolButton::applyIcon()
{
    const QPalette& colours = palette();
    const SystemColor shown = isCheckable() && isChecked() ? SystemColor::accent : color_;
    QIcon icon;
    const qreal ratio = devicePixelRatioF();
    icon.addPixmap(SymbolIcons::tintedPixmap(symbol_, size_, DesignTokens::color(shown, colours), ratio), QIcon::Normal);
    // A disabled button keeps its glyph but fades it, as its text would.
    icon.addPixmap(SymbolIcons::tintedPixmap(symbol_, size_, DesignTokens::color(SystemColor::quaternary, colours), ratio),
                   QIcon::Disabled);
    setIcon(icon);
}

} // namespace dorvane::components::ui
