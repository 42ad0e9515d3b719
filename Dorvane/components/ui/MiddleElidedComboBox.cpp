#include "Dorvane/components/ui/MiddleElidedComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace dorvane::components::ui {

namespace {

QString elided(const QComboBox& box, const QStyleOptionComboBox& option)
{
    const QRect label = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return box.fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, label.width());
}

} // namespace

QString MiddleElidedComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return elided(*this, option);
}

void MiddleElidedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = elided(*this, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace dorvane::components::ui
