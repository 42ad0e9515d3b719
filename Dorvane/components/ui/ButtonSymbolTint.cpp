#include "Dorvane/components/ui/ButtonSymbolTint.h"

#include "Dorvane/components/ui/SymbolIcons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>

namespace dorvane::components::ui {

ButtonSymbolTint::ButtonSymbolTint(QAbstractButton* button, std::string_view symbol)
    : QObject(button), button_(button), symbol_(symbol)
{
    button->installEventFilter(this);
    apply();
}

bool ButtonSymbolTint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button_ && event->type() == QEvent::PaletteChange)
        apply();
    return false;
}

void ButtonSymbolTint::apply()
{
    const int size = button_->iconSize().height();
    const qreal ratio = button_->devicePixelRatioF();
    QIcon icon(SymbolIcons::tintedPixmap(symbol_, size, button_->palette().color(QPalette::ButtonText), ratio));
    icon.addPixmap(SymbolIcons::tintedPixmap(symbol_, size, button_->palette().color(QPalette::Disabled, QPalette::ButtonText),
                                             ratio),
                   QIcon::Disabled);
    button_->setIcon(icon);
}

void setButtonSymbol(QAbstractButton* button, std::string_view symbol) { new ButtonSymbolTint(button, symbol); }

} // namespace dorvane::components::ui
