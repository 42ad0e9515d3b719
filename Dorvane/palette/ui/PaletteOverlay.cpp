#include "Dorvane/palette/ui/PaletteOverlay.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/palette/ui/CommandPaletteView.h"

#include <QMouseEvent>
#include <QPainter>

namespace dorvane::palette::ui {

PaletteOverlay::PaletteOverlay(CommandPaletteView* card, QWidget* parent) : QWidget(parent), card_(card)
{
    setAccessibleName("Command palette overlay");
    card_->setParent(this);
    parent->installEventFilter(this);
    card_->installEventFilter(this);
    setGeometry(parent->rect());
    place();
}

void PaletteOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), components::ui::DesignTokens::scrim());
}

void PaletteOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}

void PaletteOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool PaletteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == card_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PaletteOverlay::place()
{
    card_->move((width() - card_->width()) / 2, height() * 12 / 100);
}

} // namespace dorvane::palette::ui
