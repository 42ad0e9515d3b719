#include "Dorvane/components/ui/ScrimOverlay.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QMouseEvent>
#include <QPainter>

namespace dorvane::components::ui {

ScrimOverlay::ScrimOverlay(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    content_->setParent(this);
}

void ScrimOverlay::follow(bool contentSize)
{
    following_ = true;
    parentWidget()->installEventFilter(this);
    if (contentSize)
        content_->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    place();
}

void ScrimOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::scrim());
}

void ScrimOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!content_->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}

void ScrimOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (following_)
        place();
}

bool ScrimOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == content_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace dorvane::components::ui
