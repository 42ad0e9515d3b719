#include "Dorvane/detector/ui/TopologyNodeDetail.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/ConditionRow.h"
#include "Dorvane/components/ui/ConditionTimelineView.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/TopologyPaneContent.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::detector::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text)
{
    if (text)
        return qs(*text);
    return std::nullopt;
}

QWidget* conditionsOf(const TopologyNode& node, QWidget* parent)
{
    if (node.conditions.empty())
        return new components::ui::TokenLabel("No conditions reported.", DesignTokens::caption(), SystemColor::secondary,
                                              parent);
    auto* list = new QWidget(parent);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& condition : node.conditions) {
        const auto look = TopologyPaneContent::conditionLook(condition);
        layout->addWidget(new components::ui::ConditionRow(
            {qs(condition.type), qs(condition.status), optionalText(condition.reason), optionalText(condition.message),
             condition.lastTransitionTime, look.tint, qs(std::string(look.symbol))},
            list));
    }
    return list;
}

} // namespace

TopologyNodeDetail::TopologyNodeDetail(std::shared_ptr<ClusterTopologyModel> model, std::shared_ptr<ClusterSession> session,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), session_(std::move(session))
{
    setAccessibleName("Topology node");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    const auto nothing = TopologyPaneContent::nothingSelectedText();
    nothing_ = new components::ui::EmptyState({qs(nothing.title), qs(nothing.symbol), qs(nothing.description)}, pages_);
    pages_->addWidget(nothing_);
    scroll_ = new QScrollArea(pages_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pages_->addWidget(scroll_);
    layout->addWidget(pages_);
    connections_.emplace_back(model_->changed.connect([this] { follow(); }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { follow(); }));
    follow();
}

TopologyNodeDetail::~TopologyNodeDetail() = default;

void TopologyNodeDetail::follow()
{
    const auto& selected = model_->selectedID();
    const TopologyNode* node = selected ? model_->node(*selected) : nullptr;
    const int scrolled = scroll_->verticalScrollBar()->value();
    if (content_) {
        scroll_->takeWidget();
        content_->deleteLater();
        content_ = nullptr;
        open_ = nullptr;
        timeline_ = nullptr;
    }
    if (!node) {
        pages_->setCurrentWidget(nothing_);
        return;
    }
    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    const auto appearance = components::kindAppearance(node->kind);
    heading->addWidget(new components::ui::SymbolView(appearance.symbolName, appearance.tint, 16, content_));
    heading->addWidget(new components::ui::TokenLabel(qs(node->kind.kind), DesignTokens::headline(), SystemColor::secondary, content_));
    heading->addStretch(1);
    auto* chip = new components::ui::StatusChip(qs(TopologyPaneContent::chipText(*node)), node->severity, content_);
    heading->addWidget(chip);
    identity->addLayout(heading);
    auto* name = new components::ui::TokenLabel(qs(node->name), DesignTokens::title3Semibold(), SystemColor::primary, content_);
    name->setSelectable(true);
    name->setWordWrap(true);
    identity->addWidget(name);
    if (node->namespaceName)
        identity->addWidget(new components::ui::KeyValueRow("Namespace", qs(*node->namespaceName), true, content_));
    layout->addLayout(identity);

    auto* conditions = new components::ui::ContentCard("Conditions", content_);
    conditions->addContent(conditionsOf(*node, conditions));
    layout->addWidget(conditions);

    const auto entries = TopologyPaneContent::timeline(session_->conditionHistory().transitions(node->id));
    if (!entries.empty()) {
        std::vector<components::ui::ConditionTimelineView::Entry> shown;
        for (const auto& entry : entries)
            shown.push_back({qs(entry.id), qs(entry.type), qs(entry.status), optionalText(entry.reason),
                             optionalText(entry.message),
                             std::chrono::time_point_cast<std::chrono::nanoseconds>(entry.time), entry.tint});
        auto* card = new components::ui::ContentCard("Conditions timeline", content_);
        timeline_ = new components::ui::ConditionTimelineView(std::move(shown), card);
        card->addContent(timeline_);
        layout->addWidget(card);
    }

    open_ = new QPushButton("Open in cluster view", content_);
    components::ui::setButtonSymbol(open_, "arrow.up.forward.square");
    open_->setAccessibleName("Open in cluster view");
    open_->setToolTip(qs(TopologyPaneContent::openHelp(*node)));
    std::weak_ptr<ClusterSession> weak = session_;
    connect(open_, &QPushButton::clicked, this,
            [weak, kindID = node->kind.id(), namespaceName = node->namespaceName, objectName = node->name] {
                if (auto session = weak.lock())
                    session->openObject(kindID, namespaceName, std::nullopt, objectName);
            });
    layout->addWidget(open_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    scroll_->setWidget(content_);
    pages_->setCurrentWidget(scroll_);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

} // namespace dorvane::detector::ui
