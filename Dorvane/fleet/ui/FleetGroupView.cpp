#include "Dorvane/fleet/ui/FleetGroupView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/fleet/ui/FleetContextCard.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::fleet::ui {

using components::SystemColor;
using components::ui::DesignTokens;

FleetGroupView::FleetGroupView(const FleetGroup& group, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (group.title) {
        auto* label = new QWidget;
        auto* flow = new components::ui::FlowLayout(8, label);
        header_ = new QToolButton;
        header_->setText(QString::fromStdString(*group.title));
        header_->setAccessibleName(QString::fromStdString(*group.title));
        header_->setFont(DesignTokens::calloutMonoMedium());
        header_->setCheckable(true);
        header_->setChecked(true);
        header_->setAutoRaise(true);
        header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header_->setArrowType(Qt::DownArrow);
        connect(header_, &QToolButton::toggled, this, [this](bool open) { setExpanded(open); });
        flow->addWidget(header_);
        summaryLabel_ = new components::ui::TokenLabel({}, DesignTokens::caption(), SystemColor::secondary);
        flow->addWidget(summaryLabel_);
        stack->addWidget(label);
    }
    grid_ = new QWidget;
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(columnSpacing);
    gridLayout_->setVerticalSpacing(12);
    gridLayout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(grid_);
}

int FleetGroupView::columnsFor(int width)
{
    return std::max(1, (width + columnSpacing) / (minimumColumnWidth + columnSpacing));
}

void FleetGroupView::setCards(std::vector<FleetContextCard*> cards)
{
    for (auto* card : cards_)
        gridLayout_->removeWidget(card);
    cards_ = std::move(cards);
    columns_ = 0;
    layoutCards();
}

void FleetGroupView::setSummary(const QString& summary)
{
    summary_ = summary;
    if (summaryLabel_)
        summaryLabel_->setText(summary);
}

void FleetGroupView::setExpanded(bool expanded)
{
    expanded_ = expanded;
    grid_->setVisible(expanded);
    if (header_) {
        header_->setChecked(expanded);
        header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    }
}

void FleetGroupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

void FleetGroupView::layoutCards()
{
    const int columns = columnsFor(width());
    const int cellWidth = std::clamp((width() - (columns - 1) * columnSpacing) / columns, minimumColumnWidth, maximumColumnWidth);
    if (columns == columns_) {
        for (auto* card : cards_)
            card->setFixedWidth(cellWidth);
        return;
    }
    columns_ = columns;
    for (auto* card : cards_)
        gridLayout_->removeWidget(card);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i]->setParent(grid_);
        cards_[i]->setFixedWidth(cellWidth);
        gridLayout_->addWidget(cards_[i], int(i) / columns, int(i) % columns, Qt::AlignTop);
        cards_[i]->show();
    }
}

} // namespace dorvane::fleet::ui
