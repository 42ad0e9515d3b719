/*
 * Keeps a label's text role set to a named colour worked out from the parent's palette. The
 * constructor, setColor() and changeEvent() all end in applyColor(), which writes the result back
 * as the label's own palette.
 */
#include "Dorvane/components/ui/TokenLabel.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QApplication>
#include <QEvent>

namespace dorvane::components::ui {

TokenLabel::TokenLabel(const QString& text, const QFont& font, SystemColor color, QWidget* parent)
    : QLabel(text, parent), color_(color)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void TokenLabel::setColor(SystemColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    applyColor();
}

void TokenLabel::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TokenLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // setPalette() inside applyColor() sends a PaletteChange of its own, and applying_ stops that
    // from calling applyColor() again without end.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_)
        applyColor();
}

void TokenLabel::applyColor()
{
    // The colour derives from the palette the label inherits; only its text role is set here, so
    // that every other role keeps following the parent.
    applying_ = true;
    const QPalette inherited = parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette();
    const QColor shade = DesignTokens::color(color_, inherited);
    // Starting from a default palette leaves the other roles unset, so Qt goes on resolving them
    // from the parent.
    QPalette own;
    own.setColor(QPalette::Active, QPalette::WindowText, shade);
    own.setColor(QPalette::Inactive, QPalette::WindowText, shade);
    own.setColor(QPalette::Disabled, QPalette::WindowText, inherited.color(QPalette::Disabled, QPalette::WindowText));
    setPalette(own);
    applying_ = false;
}

} // namespace dorvane::components::ui
