/*
 * Records the Alt state from press, release and key events before the base class handles them,
 * because the base class may emit clicked from inside those handlers. A slot then reads it through
 * optionHeldAtClick().
 */
#include "Dorvane/writes/ui/ActionButton.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace dorvane::writes::ui {

ActionButton::ActionButton(const QString& text, std::string_view symbol, QWidget* parent)
    : SymbolButton(symbol, components::SystemColor::primary, 16, parent)
{
    setText(text);
    setAccessibleName(text);
    setToolButtonStyle(symbol.empty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    setAutoRaise(false);
    setFocusPolicy(Qt::StrongFocus);
}

bool ActionButton::optionHeldAtClick() const
{
    // Either source is enough: the recorded event, or the application's current modifiers.
    return altHeld_ || QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

void ActionButton::mousePressEvent(QMouseEvent* event)
{
    altHeld_ = event->modifiers().testFlag(Qt::AltModifier);
    SymbolButton::mousePressEvent(event);
}

void ActionButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read again at the release, which is when a mouse click fires, so this value replaces the one
    // from the press.
    altHeld_ = event->modifiers().testFlag(Qt::AltModifier);
    SymbolButton::mouseReleaseEvent(event);
    // Cleared after the base class has run the clicked slots, so that one Alt-click does not mark
    // a later click.
    altHeld_ = false;
}

void ActionButton::keyPressEvent(QKeyEvent* event)
{
    altHeld_ = event->modifiers().testFlag(Qt::AltModifier);
    SymbolButton::keyPressEvent(event);
}

} // namespace dorvane::writes::ui
