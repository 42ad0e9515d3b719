#include "Dorvane/tables/ui/TableToggleButton.h"

#include "Dorvane/components/ui/SymbolIcons.h"

#include <QEvent>

namespace dorvane::tables::ui {

TableToggleButton::TableToggleButton(const QString& title, std::string_view symbol, const QString& help,
                                     QWidget* parent)
    : QToolButton(parent), symbol_(symbol)
{
    setText(title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setCheckable(true);
    setAutoRaise(true);
    setToolTip(help);
    setAccessibleName(title);
    updateIcon();
}

void TableToggleButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        shownStateMayHaveChanged();
}

void TableToggleButton::checkStateSet()
{
    QToolButton::checkStateSet();
    shownStateMayHaveChanged();
}

bool TableToggleButton::event(QEvent* event)
{
    const bool handled = QToolButton::event(event);
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        shownStateMayHaveChanged();
    return handled;
}

void TableToggleButton::shownStateMayHaveChanged()
{
    if (observer_)
        observer_();
}

void TableToggleButton::updateIcon()
{
    const int size = iconSize().height();
    QIcon icon;
    icon.addPixmap(components::ui::SymbolIcons::tintedPixmap(symbol_, size, palette().color(QPalette::ButtonText),
                                                            devicePixelRatioF()));
    icon.addPixmap(components::ui::SymbolIcons::tintedPixmap(symbol_, size,
                                                            palette().color(QPalette::Disabled, QPalette::ButtonText),
                                                            devicePixelRatioF()),
                   QIcon::Disabled);
    setIcon(icon);
}

} // namespace dorvane::tables::ui
