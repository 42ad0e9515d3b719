#include "Dorvane/stores/ui/PortForwardPanelView.h"

#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/stores/ui/ForwardRow.h"

#include <QFrame>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::ui {

PortForwardPanelView::PortForwardPanelView(PortForwardCenter& center, QWidget* parent)
    : QWidget(parent), center_(center), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(QStringLiteral("Port forwards"));
    changed_ = center_.forwardsChanged.connect([this] { rebuild(); });
    rebuild();
}

void PortForwardPanelView::rebuild()
{
    rows_.clear();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    scroll_ = nullptr;
    const auto& forwards = center_.forwards();
    if (forwards.empty()) {
        components::ui::EmptyState::Content content;
        content.title = QStringLiteral("No port forwards");
        content.systemImage = QStringLiteral("rectangle.connected.to.line.below");
        content.description = QStringLiteral("Forward a port from a pod's or service's detail toolbar.");
        auto* empty = new components::ui::EmptyState(std::move(content), this);
        empty->setFixedSize(emptyWidth, emptyHeight);
        body_ = empty;
        layout_->addWidget(body_);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    for (const auto& forward : forwards) {
        auto* row = new ForwardRow(center_, forward, list);
        rows_.push_back(row);
        column->addWidget(row);
        if (forward.id == forwards.back().id)
            continue;
        column->addWidget(new components::ui::Divider(list));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    scroll->setFixedWidth(listWidth);
    scroll_ = scroll;
    body_ = scroll;
    layout_->addWidget(body_);
    if (isVisible()) {
        body_->show();
        fitListHeight();
    }
}

void PortForwardPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitListHeight();
}

void PortForwardPanelView::fitListHeight()
{
    // As tall as the rows need at the list's width (a wrapped error takes its lines), up to the cap.
    // Measured once the rows are shown: hidden widgets take no room in a layout.
    if (!scroll_ || !scroll_->widget())
        return;
    QWidget* list = scroll_->widget();
    const int wanted = list->hasHeightForWidth() ? list->heightForWidth(listWidth) : list->sizeHint().height();
    scroll_->setFixedHeight(std::min(listMaxHeight, wanted + 2));
}

} // namespace dorvane::ui
