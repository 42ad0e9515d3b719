#include "Dorvane/details/ui/GenericOverviewTab.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/ConditionRow.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/LabelsCard.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/GenericDetailModel.h"
#include "Dorvane/details/GenericOverviewContent.h"
#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/details/ui/DisclosureGroup.h"
#include "Dorvane/details/ui/EventRow.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::ContentCard;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

} // namespace

GenericOverviewTab::GenericOverviewTab(GenericDetailModel& model, SectionsFactory kindSections, QWidget* parent)
    : QScrollArea(parent), model_(model), kindSections_(std::move(kindSections))
{
    setAccessibleName("Overview");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connections_.emplace_back(model_.changed.connect([this] { render(); }));
    connections_.emplace_back(model_.session().conditionHistory().changed.connect([this] { render(); }));
    render();
}

GenericOverviewTab::~GenericOverviewTab() = default;

void GenericOverviewTab::render()
{
    const auto identity = model_.identity();
    if (identity != shownIdentity_) {
        shownIdentity_ = identity;
        metadataExpanded_ = false;
    }
    const int scroll = verticalScrollBar()->value();
    const auto content = GenericOverviewContent::of(model_, nowTimestamp());

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    if (content.terminating)
        layout->addWidget(terminatingBanner(content.terminating->title, content.terminating->finalizers, column));

    if (content.loadFailure) {
        layout->addWidget(failureBanner(qs(*content.loadFailure), "Retry", "Retry loading the object",
                                        [this] { model_.retryLoad(); }, column));
    } else if (content.loading) {
        layout->addWidget(progressRow(GenericOverviewContent::loadingText, column));
    }

    if (!content.conditions.empty()) {
        auto* card = new ContentCard("Conditions", column);
        for (const auto& [condition, look] : content.conditions) {
            auto* row = new components::ui::ConditionRow(
                {qs(condition.type), qs(condition.status), qs(condition.reason), qs(condition.message),
                 condition.lastTransitionTime, look.tint, qs(look.symbolName)},
                card);
            card->addContent(row);
        }
        layout->addWidget(card);
    }

    if (content.eventsFailure) {
        layout->addWidget(failureBanner(qs(*content.eventsFailure), "Retry", "Retry events",
                                        [this] { model_.retryEvents(); }, column));
    } else if (!content.recentWarnings.empty()) {
        auto* card = new ContentCard("Recent warnings", column);
        for (const auto& event : content.recentWarnings)
            card->addContent(new EventRow(event, card));
        layout->addWidget(card);
    }

    if (!content.timeline.empty())
        layout->addWidget(conditionsTimelineCard(content.timeline, column));

    if (kindSections_) {
        if (auto* sections = kindSections_(column))
            layout->addWidget(sections);
    }

    if (!content.owners.empty())
        layout->addWidget(ownersCard(content.owners, model_.sharedSession(), column));

    auto* metadata = new DisclosureGroup("Metadata", DesignTokens::callout(), column);
    auto* overview = new ContentCard("Overview", metadata);
    for (const auto& row : content.metadataRows)
        overview->addContent(new components::ui::KeyValueRow(qs(row.key), metadataValue(row.value, row.date), row.mono,
                                                             overview));
    metadata->addContent(overview);
    metadata->addContent(new components::ui::LabelsCard(content.labels, content.annotations, metadata));
    metadata->setExpanded(metadataExpanded_);
    connect(metadata, &DisclosureGroup::expandedChanged, this, [this](bool on) { metadataExpanded_ = on; });
    layout->addWidget(metadata);
    layout->addStretch(1);

    delete takeWidget();
    setWidget(column);
    column_ = column;
    verticalScrollBar()->setValue(scroll);
}

} // namespace dorvane::details::ui
