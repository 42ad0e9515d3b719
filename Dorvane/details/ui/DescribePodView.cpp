#include "Dorvane/details/ui/DescribePodView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/LabelsCard.h"
#include "Dorvane/components/ui/MetricsSparklineCard.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/PodOverviewContent.h"
#include "Dorvane/details/ui/ContainerSectionView.h"
#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/details/ui/DisclosureGroup.h"
#include "Dorvane/details/ui/EventRow.h"
#include "Dorvane/details/ui/PodDiagnosticsCard.h"
#include "Dorvane/details/ui/PodVolumeRow.h"
#include "Dorvane/session/ClusterSession.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::ContentCard;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


QWidget* conditionRow(const PodOverviewContent::Condition& entry, QWidget* parent)
{
    const auto& condition = entry.condition;
    auto* row = new QWidget(parent);
    row->setAccessibleName(qs("Condition " + condition.type));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QFont typeFont = DesignTokens::calloutMedium();
    layout->addWidget(new components::ui::SymbolView(entry.look.symbolName, entry.look.tint,
                                                    QFontMetrics(typeFont).height(), row),
                      0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TokenLabel(qs(condition.type), typeFont, SystemColor::primary, row));
    texts->addWidget(new TokenLabel(qs(condition.status), DesignTokens::caption(), SystemColor::secondary, row));
    if (condition.reason)
        texts->addWidget(new TokenLabel(qs(*condition.reason), DesignTokens::captionMono(), SystemColor::secondary, row));
    if (entry.age)
        texts->addWidget(new TokenLabel(qs(*entry.age), DesignTokens::caption(), SystemColor::tertiary, row));
    if (condition.message) {
        auto* message = new TokenLabel(qs(*condition.message), DesignTokens::caption(), SystemColor::secondary, row);
        message->setWordWrap(true);
        message->setSelectable(true);
        texts->addWidget(message);
    }
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

DescribePodView::DescribePodView(std::shared_ptr<ClusterSession> session, kube::Pod pod, QWidget* parent)
    : QScrollArea(parent), model_(std::make_unique<PodOverviewModel>(std::move(session), std::move(pod)))
{
    setAccessibleName("Pod overview");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connections_.emplace_back(model_->changed.connect([this] { render(); }));
    // The history is the whole session's: only a transition of this pod redraws.
    connections_.emplace_back(model_->session()->conditionHistory().changed.connect([this] {
        if (transitions() != shownTransitions_)
            render();
    }));
    const auto& meta = model_->pod().metadata;
    if (meta && meta->namespaceName && meta->name)
        metrics_ = new components::ui::MetricsSparklineCard(
            model_->session()->metricsPollSource(),
            components::MetricsSparklineModel::Target::pod(*meta->namespaceName, *meta->name), this);
    render();
}

DescribePodView::~DescribePodView()
{
    connections_.clear();
    delete metrics_.data();
    delete labels_.data();
}

std::vector<ConditionTransition> DescribePodView::transitions() const
{
    return model_->session()->conditionHistory().transitions(PodOverviewContent::historyKey(model_->pod()));
}

// A group is known by its title within its container, so that it stays open or closed across a redraw.
QString DescribePodView::disclosureKey(const DisclosureGroup* group)
{
    QString key = group->toggle()->text();
    for (const QWidget* parent = group->parentWidget(); parent; parent = parent->parentWidget())
        if (dynamic_cast<const ContainerSectionView*>(parent))
            key = parent->accessibleName() + "/" + key;
    return key;
}

void DescribePodView::setPod(kube::Pod pod) { model_->setPod(std::move(pod)); }

void DescribePodView::render()
{
    const int scroll = verticalScrollBar()->value();
    // Taken before the card moves into the new column, which takes the focus from it.
    const bool labelsHadFocus = labels_ && labels_->isAncestorOf(QApplication::focusWidget());
    const auto& pod = model_->pod();
    shownTransitions_ = transitions();
    const auto content =
        PodOverviewContent::of(pod, model_->events(), model_->eventsFailure(), shownTransitions_, nowTimestamp());

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto group = [&](const QString& title, QWidget* parent) {
        return new DisclosureGroup(title, DesignTokens::callout(), parent);
    };

    if (content.terminating)
        layout->addWidget(terminatingBanner(content.terminating->title, content.terminating->finalizers, column));

    // Events count once they are loaded.
    static const std::vector<kube::Event> noEvents;
    const auto* loadedEvents = model_->events();
    layout->addWidget(new PodDiagnosticsCard(
        PodDiagnostics::issues(pod, loadedEvents ? *loadedEvents : noEvents), column));

    if (!content.owners.empty())
        layout->addWidget(ownersCard(content.owners, model_->session(), column));

    auto* metadata = group("Metadata and scheduling", column);
    auto* overview = new ContentCard("Overview", metadata);
    for (const auto& row : content.overviewRows)
        overview->addContent(
            new components::ui::KeyValueRow(qs(row.key), metadataValue(row.value, row.date), row.mono, overview));
    metadata->addContent(overview);
    // Kept across redraws, so that its filter and its open annotations stay as the user left them.
    if (labels_) {
        labels_->setLabels(content.labels);
        labels_->setAnnotations(content.annotations);
    } else {
        labels_ = new components::ui::LabelsCard(content.labels, content.annotations, metadata);
    }
    metadata->addContent(labels_);
    if (content.showsScheduling) {
        auto* scheduling = new ContentCard("Scheduling", metadata);
        for (const auto& row : content.schedulingRows)
            scheduling->addContent(new components::ui::KeyValueRow(qs(row.key), qs(row.value), true, scheduling));
        if (!content.tolerations.empty()) {
            auto* tolerations = group(qs(content.tolerationsTitle), scheduling);
            for (const auto& toleration : content.tolerations)
                tolerations->addContent(
                    new TokenLabel(qs(toleration), DesignTokens::captionMono(), SystemColor::secondary, tolerations));
            scheduling->addContent(tolerations);
        }
        metadata->addContent(scheduling);
    }
    layout->addWidget(metadata);

    if (!content.conditions.empty()) {
        auto* card = new ContentCard("Conditions", column);
        for (const auto& condition : content.conditions)
            card->addContent(conditionRow(condition, card));
        layout->addWidget(card);
    }
    auto containers = [&](const char* title, const std::vector<ContainerSectionContent>& sections) {
        if (sections.empty())
            return;
        auto* card = new ContentCard(title, column);
        card->setAccessibleName(title);
        for (const auto& section : sections)
            card->addContent(new ContainerSectionView(section, card));
        layout->addWidget(card);
    };
    containers("Init containers", content.initContainers);
    containers("Containers", content.containers);

    auto* events = new ContentCard("Events", column);
    events->setAccessibleName("Pod events");
    if (content.events.failure) {
        auto* line = new QWidget(events);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* text = new TokenLabel(qs(*content.events.failure), DesignTokens::caption(), SystemColor::red, line);
        text->setWordWrap(true);
        text->setSelectable(true);
        text->setAccessibleName("Events failure");
        row->addWidget(text, 1);
        auto* retry = new QPushButton("Retry events", line);
        retry->setAccessibleName("Retry events");
        retry->setToolTip("Retry events for this Pod without changing the selection");
        connect(retry, &QPushButton::clicked, this, [this] { model_->retryEvents(); });
        row->addWidget(retry, 0, Qt::AlignTop);
        events->addContent(line);
    } else if (content.events.loading) {
        events->addContent(new TokenLabel(PodOverviewContent::loadingEventsText, DesignTokens::callout(),
                                          SystemColor::secondary, events));
    } else if (content.events.empty) {
        events->addContent(
            new TokenLabel(PodOverviewContent::noEventsText, DesignTokens::callout(), SystemColor::secondary, events));
    }
    // After a failed reload the earlier list stays below the failure.
    for (const auto& event : content.events.events)
        events->addContent(new EventRow(event, events));
    layout->addWidget(events);

    if (metrics_)
        layout->addWidget(metrics_);

    if (!content.timeline.empty())
        layout->addWidget(conditionsTimelineCard(content.timeline, column));

    if (!content.volumes.empty()) {
        auto* card = new ContentCard("Volumes", column);
        for (const auto& volume : content.volumes)
            card->addContent(new PodVolumeRow(qs(volume.name), qs(volume.type), qs(volume.detail), card));
        layout->addWidget(card);
    }
    layout->addStretch(1);

    // Disclosure groups open and close only by the user.
    for (auto* disclosure : column->findChildren<DisclosureGroup*>()) {
        const QString key = disclosureKey(disclosure);
        disclosure->setExpanded(expanded_.contains(key));
        connect(disclosure, &DisclosureGroup::expandedChanged, this, [this, key](bool on) {
            if (on)
                expanded_.insert(key);
            else
                expanded_.erase(key);
        });
    }

    delete takeWidget(); // the usage and labels cards have moved into the new column already
    setWidget(column);
    if (metrics_)
        metrics_->show();
    if (labels_) {
        labels_->show();
        if (labelsHadFocus)
            labels_->filterField()->setFocus();
    }
    verticalScrollBar()->setValue(scroll);
}

} // namespace dorvane::details::ui
