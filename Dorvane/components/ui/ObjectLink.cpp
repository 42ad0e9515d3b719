#include "Dorvane/components/ui/ObjectLink.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>

namespace dorvane::components::ui {

ObjectLink::ObjectLink(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action))
{
    setText(title);
    setFont(DesignTokens::calloutMono());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    setToolTip(title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

QString ObjectLink::displayedText() const { return fontMetrics().elidedText(text(), elideMode_, width()); }

void ObjectLink::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    update();
}

QSize ObjectLink::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 2};
}

QSize ObjectLink::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, sizeHint().height()}; }

void ObjectLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont drawn = font();
    drawn.setUnderline(underMouse() || hasFocus());
    painter.setFont(drawn);
    painter.setPen(palette().color(isDown() ? QPalette::Highlight : QPalette::Link));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}

} // namespace dorvane::components::ui
