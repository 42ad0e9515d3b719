#include "Dorvane/components/ui/StatCell.h"

#include "Dorvane/components/StatCellText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QVBoxLayout>

namespace dorvane::components::ui {

StatCell::StatCell(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), value_(new TokenLabel(value, DesignTokens::title3SemiboldDigits(), SystemColor::primary, this)),
      label_(new TokenLabel(label, DesignTokens::caption2(), SystemColor::secondary, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (TokenLabel* line : {value_, label_}) {
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
    setMinimumWidth(minimumWidth);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(StatCellText::accessibilityLabel(label.toStdString(), value.toStdString())));
}

QString StatCell::label() const { return label_->text(); }

QString StatCell::value() const { return value_->text(); }

} // namespace dorvane::components::ui
