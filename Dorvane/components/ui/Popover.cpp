#include "Dorvane/components/ui/Popover.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dorvane::components::ui {

Popover::Popover(QWidget* anchor) : QFrame(anchor, Qt::Popup), anchor_(anchor), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    // A popup is a window of its own: let it take the anchor's palette and font (light or dark).
    setAttribute(Qt::WA_WindowPropagation);
    setAutoFillBackground(true);
}

void Popover::setContent(QWidget* content)
{
    // The old content leaves the popover at once; it is deleted later because the call may come
    // from one of its own buttons.
    if (content_) {
        content_->hide();
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content)
        layout_->addWidget(content);
}

void Popover::open()
{
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& area)
{
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int below = anchor.bottom() + 1;
    const int above = anchor.top() - size.height();
    int y = below;
    if (below + size.height() > area.bottom() + 1)
        y = above >= area.top() ? above : std::max(area.top(), area.bottom() + 1 - size.height());
    return {x, y};
}

void Popover::place()
{
    if (!anchor_)
        return;
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const QScreen* screen = anchor_->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), size());
    move(placement(anchor, size(), area));
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Content that grows while shown (a form gaining rows) must not run off the screen.
    if (isVisible())
        place();
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT dismissed();
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReturn || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        // Escape closes a popup here.
        QFrame::keyPressEvent(event);
        return;
    }
    // A default button only acts by itself inside a dialog; a popup presses the shown one.
    event->accept();
    if (!content_)
        return;
    for (QPushButton* button : content_->findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisibleTo(this)) {
            if (button->isEnabled())
                button->click();
            return;
        }
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(DesignTokens::color(SystemColor::quaternary, palette()));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRect(frame);
}

} // namespace dorvane::components::ui
