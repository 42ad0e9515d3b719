#include "Dorvane/components/ui/Divider.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>

namespace dorvane::components::ui {

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Divider"));
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::color(SystemColor::quaternary, palette()));
}

} // namespace dorvane::components::ui
