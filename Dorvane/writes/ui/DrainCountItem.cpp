/*
 * Shows a number beside a fixed label; setNumber() keeps text, colour and accessible name in step.
 */
#include "Dorvane/writes/ui/DrainCountItem.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>

namespace dorvane::writes::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

DrainCountItem::DrainCountItem(int number, const QString& label, SystemColor tint, QWidget* parent)
    : QWidget(parent), value_(new TokenLabel(QString(), DesignTokens::title3MonoSemibold(), SystemColor::secondary)),
      label_(label), tint_(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(value_);
    row->addWidget(new TokenLabel(label, DesignTokens::caption(), SystemColor::secondary));
    // Comes last because it reads label_ and tint_ and fills the value label, which starts empty.
    setNumber(number);
}

void DrainCountItem::setNumber(int number)
{
    value_->setText(QString::number(number));
    // Zero stays muted; from 1 upwards the tint applies.
    value_->setColor(number < 1 ? SystemColor::secondary : tint_);
    // Read out as one phrase, such as "3 gone".
    setAccessibleName(QString::number(number) + QLatin1Char(' ') + label_);
}

} // namespace dorvane::writes::ui
