#include "Dorvane/detector/ui/StuckObjectDetailView.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/details/EventOrder.h"
#include "Dorvane/detector/FinalizerStripReview.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckObjectDetailContent.h"
#include "Dorvane/detector/StuckObjectDetailModel.h"
#include "Dorvane/detector/ui/FinalizerStripForm.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace dorvane::detector::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

kube::Timestamp currentTime()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void clearLayout(QLayout* layout)
{
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        else if (auto* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

components::ui::TokenLabel* detailNote(const QString& text, SystemColor color = SystemColor::secondary, bool mono = false)
{
    auto* label = new components::ui::TokenLabel(text, mono ? DesignTokens::captionMono() : DesignTokens::caption(), color);
    label->setWordWrap(true);
    return label;
}

} // namespace

StuckObjectDetailView::StuckObjectDetailView(std::shared_ptr<StuckDeleteModel> model, std::string objectID,
                                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)),
      detail_(std::make_unique<StuckObjectDetailModel>(model_, std::move(objectID)))
{
    const auto& object = *detail_->object();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* kindRow = new QHBoxLayout;
    const auto appearance = components::kindAppearance(object.kind);
    kindRow->addWidget(new components::ui::SymbolView(appearance.symbolName, appearance.tint, 16, this));
    kindName_ = new components::ui::TokenLabel(qs(object.kind.kind), DesignTokens::headline(), SystemColor::secondary, this);
    kindRow->addWidget(kindName_);
    kindRow->addStretch();
    ownerChip_ = new components::ui::StatusChip("owner missing", StatusSeverity::warning, this);
    kindRow->addWidget(ownerChip_);
    header->addLayout(kindRow);
    auto* name = new components::ui::ElidedTextLabel(qs(object.name), DesignTokens::title3MonoSemibold(),
                                                     SystemColor::primary, Qt::ElideMiddle, this);
    name->setSelectable(true);
    name->setAccessibleName("Name");
    header->addWidget(name);
    if (object.namespaceName)
        header->addWidget(new components::ui::KeyValueRow("Namespace", qs(*object.namespaceName), true, this));
    column->addLayout(header);

    auto* bannerText = new QWidget;
    auto* bannerLayout = new QVBoxLayout(bannerText);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->setSpacing(2);
    bannerTitle_ = new components::ui::TokenLabel({}, DesignTokens::callout(), SystemColor::primary, bannerText);
    bannerLayout->addWidget(bannerTitle_);
    bannerDetail_ = detailNote({});
    bannerLayout->addWidget(bannerDetail_);
    column->addWidget(new components::ui::StatusBanner(StatusSeverity::terminating, false, bannerText, this));

    finalizers_ = new components::ui::ContentCard("Finalizers", this);
    column->addWidget(finalizers_);
    owners_ = new components::ui::ContentCard("Owner references", this);
    column->addWidget(owners_);
    events_ = new components::ui::ContentCard("Recent events", this);
    column->addWidget(events_);

    cleanup_ = new components::ui::ContentCard("Force cleanup", this);
    cleanup_->addContent(detailNote(qs(std::string(StuckObjectDetailContent::forceCleanupText))));
    auto* buttons = new QWidget(cleanup_);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    nudge_ = new QPushButton("Nudge controller", buttons);
    components::ui::setButtonSymbol(nudge_, "bolt");
    nudge_->setAccessibleName("Nudge controller");
    connect(nudge_, &QPushButton::clicked, this, [this] { detail_->nudge(); });
    buttonRow->addWidget(nudge_);
    strip_ = new QPushButton(QString::fromUtf8("Strip finalizers\u2026"), buttons);
    components::ui::setButtonSymbol(strip_, "lock.open");
    strip_->setAccessibleName(QString::fromUtf8("Strip finalizers\u2026"));
    // Red while it can be pressed; disabled, it greys like any other button.
    QPalette destructive = strip_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        destructive.setColor(group, QPalette::ButtonText, DesignTokens::color(SystemColor::red, destructive));
    strip_->setPalette(destructive);
    connect(strip_, &QPushButton::clicked, this, [this] { openStripForm(); });
    buttonRow->addWidget(strip_);
    nudgeBusy_ = new writes::ui::BusyIndicator(buttons);
    buttonRow->addWidget(nudgeBusy_);
    buttonRow->addStretch();
    cleanup_->addContent(buttons);
    nudgeOutcome_ = new QWidget(cleanup_);
    auto* outcomeLayout = new QVBoxLayout(nudgeOutcome_);
    outcomeLayout->setContentsMargins(0, 0, 0, 0);
    cleanup_->addContent(nudgeOutcome_);
    column->addWidget(cleanup_);

    auto* open = new QPushButton("Open in cluster view", this);
    components::ui::setButtonSymbol(open, "arrow.up.forward.square");
    open->setAccessibleName("Open in cluster view");
    open->setToolTip(qs(StuckObjectDetailContent::openHelp(object)));
    connect(open, &QPushButton::clicked, this, [this] { detail_->openInClusterView(); });
    column->addWidget(open, 0, Qt::AlignLeft);
    column->addStretch(1);

    connections_.emplace_back(detail_->changed.connect([this] { refresh(); }));
    // The access review and the connection decide whether the actions are offered.
    auto& session = *model_->session();
    connections_.emplace_back(session.dynamicClientChanged.connect([this] { refreshActions(); }));
    connections_.emplace_back(session.access().changed.connect([this] { refreshActions(); }));
    detail_->loadEvents();
    refresh();
}

StuckObjectDetailView::~StuckObjectDetailView() = default;

FinalizerStripForm* StuckObjectDetailView::stripForm() const
{
    return stripPopover_ ? qobject_cast<FinalizerStripForm*>(stripPopover_->content()) : nullptr;
}

void StuckObjectDetailView::refresh()
{
    if (!detail_->object())
        return;
    refreshHeader();
    refreshCards();
    refreshEvents();
    refreshActions();
}

void StuckObjectDetailView::refreshHeader()
{
    const auto& object = *detail_->object();
    ownerChip_->setVisible(object.hasMissingOwner());
    bannerTitle_->setText(qs(StuckObjectDetailContent::bannerTitle(object, currentTime())));
    bannerDetail_->setText(qs(StuckObjectDetailContent::bannerDetail(object)));
}

void StuckObjectDetailView::refreshCards()
{
    const auto& object = *detail_->object();
    finalizers_->setVisible(!object.finalizers.empty());
    cleanup_->setVisible(!object.finalizers.empty());
    clearLayout(finalizers_->contentLayout());
    finalizers_->contentLayout()->setSpacing(4);
    for (const auto& finalizer : object.finalizers) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new components::ui::SymbolView("lock.fill", SystemColor::purple, 11, row));
        line->addWidget(new components::ui::MonoText(qs(finalizer), row), 1);
        finalizers_->addContent(row);
    }
    auto* note = detailNote(qs(std::string(StuckObjectDetailContent::finalizersNote)), SystemColor::tertiary);
    note->setContentsMargins(0, 2, 0, 0);
    finalizers_->addContent(note);

    clearLayout(owners_->contentLayout());
    owners_->contentLayout()->setSpacing(8);
    if (object.owners.empty())
        owners_->addContent(detailNote(qs(std::string(StuckObjectDetailContent::noOwnersText))));
    for (const auto& owner : object.owners) {
        const auto content = StuckObjectDetailContent::ownerRow(owner);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new components::ui::SymbolView(content.symbol, content.color, 14, row));
        if (content.linked) {
            auto* link = new components::ui::ObjectLink(qs(content.text), [this, owner] { detail_->openOwner(owner); }, row);
            link->setToolTip(qs(content.linkHelp));
            line->addWidget(link, 1);
        } else {
            line->addWidget(new components::ui::ElidedTextLabel(qs(content.text), DesignTokens::calloutMono(),
                                                                SystemColor::primary, Qt::ElideMiddle, row),
                            1);
        }
        if (content.missingChip)
            line->addWidget(new components::ui::StatusChip(qs(*content.missingChip), StatusSeverity::error, row));
        if (content.unverifiedTag)
            line->addWidget(new components::ui::TagPill(qs(*content.unverifiedTag), row));
        row->setAccessibleName(qs(content.accessibilityLabel));
        owners_->addContent(row);
    }
}

void StuckObjectDetailView::refreshEvents()
{
    clearLayout(events_->contentLayout());
    events_->contentLayout()->setSpacing(8);
    if (const auto& error = detail_->eventsError()) {
        auto* text = detailNote("Could not load events: " + qs(*error), SystemColor::secondary, true);
        text->setSelectable(true);
        events_->addContent(text);
        return;
    }
    const auto& events = detail_->events();
    if (!events) {
        events_->addContent(detailNote(qs(std::string(StuckObjectDetailContent::loadingEventsText))));
        return;
    }
    if (events->empty()) {
        events_->addContent(detailNote(qs(std::string(StuckObjectDetailContent::noEventsText))));
        return;
    }
    for (const auto& event : *events) {
        auto* entry = new QWidget;
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        const bool warning = details::isWarningEvent(event);
        row->addWidget(new components::ui::SymbolView(warning ? "exclamationmark.triangle.fill" : "info.circle",
                                                      warning ? SystemColor::orange : SystemColor::secondary, 14, entry));
        row->addWidget(new components::ui::TokenLabel(qs(StuckObjectDetailContent::eventReason(event)),
                                                      DesignTokens::calloutMedium(), SystemColor::primary, entry));
        if (const auto count = StuckObjectDetailContent::eventCount(event))
            row->addWidget(detailNote(qs(*count), SystemColor::secondary, true));
        row->addStretch();
        if (const auto time = details::eventTime(event)) {
            auto* age = new components::ui::AgeText(*time, std::nullopt, {}, entry);
            age->setFont(DesignTokens::captionMono());
            age->setColor(SystemColor::tertiary);
            row->addWidget(age);
        }
        lines->addLayout(row);
        if (event.message) {
            auto* message = detailNote(qs(*event.message));
            message->setSelectable(true);
            message->setContentsMargins(22, 0, 0, 0);
            lines->addWidget(message);
        }
        events_->addContent(entry);
    }
}

void StuckObjectDetailView::refreshActions()
{
    if (!detail_->object())
        return;
    const bool blocked = detail_->isActionBlocked();
    const auto& outcome = detail_->nudgeOutcome();
    const QString reason = qs(detail_->blockedReason());
    nudge_->setEnabled(!blocked && !outcome.isInFlight());
    nudge_->setToolTip(blocked ? reason : qs(detail_->nudgeCommand()));
    strip_->setEnabled(!blocked);
    strip_->setToolTip(blocked ? reason : qs(std::string(StuckObjectDetailContent::stripHelpText)));
    nudgeBusy_->setVisible(outcome.isInFlight());
    clearLayout(nudgeOutcome_->layout());
    if (outcome.isFailed()) {
        auto* text = detailNote(qs(outcome.message()), SystemColor::primary, true);
        nudgeOutcome_->layout()->addWidget(new components::ui::StatusBanner(StatusSeverity::warning, true, text));
    }
    if (!outcome.warnings().empty())
        nudgeOutcome_->layout()->addWidget(
            new components::ui::WriteWarningsBanner(outcome.warnings(), [this] { detail_->dismissNudgeWarnings(); }));
    if (blocked && stripPopover_)
        stripPopover_->close();
}

void StuckObjectDetailView::openStripForm()
{
    const auto* object = detail_->object();
    if (!object || detail_->isActionBlocked())
        return;
    if (!stripPopover_) {
        stripPopover_ = new components::ui::Popover(strip_);
        connect(stripPopover_, &components::ui::Popover::dismissed, this, [this] {
            if (stripPopover_)
                stripPopover_->setContent(nullptr);
        });
    }
    auto* form = new FinalizerStripForm(std::make_unique<FinalizerStripReview>(model_, *object));
    connect(form, &FinalizerStripForm::closeRequested, stripPopover_, [popover = stripPopover_] { popover->close(); });
    stripPopover_->setContent(form);
    stripPopover_->open();
}

} // namespace dorvane::detector::ui
