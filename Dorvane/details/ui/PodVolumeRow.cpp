/*
 * Lays out three texts in one box layout and turns it between a row and a stack as the width
 * changes. The labels' size hints decide: rowWidth() is the threshold for both the reported height
 * and the turn made on resize, so the two agree on the arrangement.
 */
#include "Dorvane/details/ui/PodVolumeRow.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace dorvane::details::ui {

namespace {

constexpr int rowSpacing = 12;
constexpr int stackSpacing = 2;

} // namespace

PodVolumeRow::PodVolumeRow(const QString& name, const QString& type, const QString& detail, QWidget* parent)
    : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    using components::SystemColor;
    using components::ui::DesignTokens;
    setAccessibleName(QStringLiteral("Volume %1, %2, %3").arg(name, type, detail));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(rowSpacing);
    auto add = [this](const QString& text, const QFont& font, SystemColor color) {
        auto* label = new components::ui::TokenLabel(text, font, color, this);
        label->setSelectable(true);
        layout_->addWidget(label, 0, Qt::AlignLeft | Qt::AlignBaseline);
    };
    add(name, DesignTokens::calloutMono(), SystemColor::primary);
    add(type, DesignTokens::captionMedium(), SystemColor::secondary);
    add(detail, DesignTokens::captionMono(), SystemColor::secondary);
    // Takes the spare width, so the texts stay together at the left. It is an item without a
    // widget, which is why the loops below test widget().
    layout_->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool PodVolumeRow::isStacked() const { return layout_->direction() == QBoxLayout::TopToBottom; }

// The width of the three texts side by side at their ideal sizes.
int PodVolumeRow::rowWidth() const
{
    int width = 0;
    int texts = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* widget = layout_->itemAt(i)->widget()) {
            width += widget->sizeHint().width();
            ++texts;
        }
    }
    // Hints of 80, 60 and 100 give 240 + 12 * 2 = 264: the row fits at a width of 264 and stacks
    // at 263.
    return width + rowSpacing * (texts - 1);
}

QSize PodVolumeRow::minimumSizeHint() const
{
    int width = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* widget = layout_->itemAt(i)->widget())
            width = std::max(width, widget->sizeHint().width());
    }
    return {width, heightForWidth(width)};
}

int PodVolumeRow::heightForWidth(int width) const
{
    int height = 0;
    int stacked = 0;
    int texts = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* widget = layout_->itemAt(i)->widget()) {
            height = std::max(height, widget->sizeHint().height());
            stacked += widget->sizeHint().height();
            ++texts;
        }
    }
    // Three texts 16 high need 16 in a row, but 48 + 2 * 2 = 52 stacked.
    return width >= rowWidth() ? height : stacked + stackSpacing * (texts - 1);
}

void PodVolumeRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool stack = event->size().width() < rowWidth();
    // Acts when the arrangement changes, not on each resize; updateGeometry() then tells the
    // parent layout that the size hints are out of date.
    if (stack != isStacked()) {
        layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        layout_->setSpacing(stack ? stackSpacing : rowSpacing);
        updateGeometry();
    }
}

} // namespace dorvane::details::ui
