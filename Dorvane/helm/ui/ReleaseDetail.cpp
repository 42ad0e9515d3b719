#include "Dorvane/helm/ui/ReleaseDetail.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/HelmDetailContent.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmDateText.h"
#include "Dorvane/helm/ui/HelmWidgets.h"
#include "Dorvane/helm/ui/ManifestViewer.h"
#include "Dorvane/helm/ui/ValuesViewer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

// One revision of the history card: a flat button whose whole row is the click target, filled
// while it is the one on display.
class HistoryRowButton : public QPushButton {
public:
    HistoryRowButton(const HelmDetailContent::HistoryRow& row, QWidget* parent) : QPushButton(parent), displayed_(row.displayed)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(qs(row.help));
        setAccessibleName(qs(row.accessibilityLabel));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(8);
        auto* label = new components::ui::TokenLabel(qs(row.label), DesignTokens::calloutMono(), SystemColor::primary, this);
        label->setFixedWidth(44);
        layout->addWidget(label);
        layout->addWidget(new components::ui::SymbolView(components::severitySymbolName(row.severity),
                                                         components::severityTint(row.severity), 11, this));
        layout->addWidget(new components::ui::TokenLabel(qs(row.status), DesignTokens::caption(), SystemColor::secondary, this));
        layout->addStretch();
        if (row.date)
            layout->addWidget(new components::ui::TokenLabel(qs(*row.date), DesignTokens::captionMono(),
                                                             SystemColor::secondary, this));
        for (auto* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(layout->sizeHint().height());
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!displayed_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, DesignTokens::subtleFill(palette()));
    }

private:
    bool displayed_;
};

components::ui::KeyValueRow* factRow(const HelmDetailContent::Fact& fact, QWidget* parent)
{
    return new components::ui::KeyValueRow(qs(fact.key), qs(fact.value), fact.mono, parent);
}

} // namespace

ReleaseDetail::ReleaseDetail(std::shared_ptr<HelmModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new QWidget(this);
    headerLayout_ = new QVBoxLayout(header_);
    headerLayout_->setContentsMargins(16, 12, 16, 12);
    headerLayout_->setSpacing(4);
    layout->addWidget(header_);

    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName("Section");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    for (const auto tab : allDetailTabs)
        tabs_->addTab(qs(rawValue(tab)));
    auto* tabRow = new QWidget(this);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(16, 0, 16, 8);
    tabLayout->addWidget(tabs_);
    tabLayout->addStretch();
    layout->addWidget(tabRow);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (showingTabs_ || index < 0)
            return;
        model_->setDetailTab(allDetailTabs[index]);
    });
    layout->addWidget(new components::ui::Divider(this));

    pages_ = new QStackedWidget(this);
    overview_ = new QScrollArea(pages_);
    overview_->setWidgetResizable(true);
    overview_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(overview_);
    values_ = new ValuesViewer(model_, pages_);
    pages_->addWidget(values_);
    manifest_ = new ManifestViewer(model_, pages_);
    pages_->addWidget(manifest_);
    layout->addWidget(pages_, 1);
}

void ReleaseDetail::show(const HelmRelease& release)
{
    release_ = release;
    const auto content = HelmDetailContent::of(*model_, release_, abbreviatedDateText);
    if (shownHeader_ != content) {
        showHeader(content);
        shownHeader_ = content;
    }
    const auto tab = model_->detailTab();
    showingTabs_ = true;
    tabs_->setCurrentIndex(static_cast<int>(tab));
    showingTabs_ = false;
    const auto& shown = model_->displayedRevision(release_);
    switch (tab) {
    case HelmModel::DetailTab::overview:
        showOverview(content);
        pages_->setCurrentWidget(overview_);
        break;
    case HelmModel::DetailTab::values:
        values_->show(shown);
        pages_->setCurrentWidget(values_);
        break;
    case HelmModel::DetailTab::manifest:
        manifest_->show(shown);
        pages_->setCurrentWidget(manifest_);
        break;
    }
}

void ReleaseDetail::showHeader(const HelmDetailContent& content)
{
    while (auto* item = headerLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    header_->setAccessibleName(qs(content.headerAccessibilityLabel));
    auto* top = new QWidget(header_);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(8);
    auto* name = new components::ui::TokenLabel(qs(content.name), DesignTokens::title3Semibold(), SystemColor::primary, top);
    name->setSelectable(true);
    name->setAccessibleName("Release name");
    topLayout->addWidget(name);
    topLayout->addWidget(new components::ui::StatusChip(qs(content.status), content.severity, top));
    if (content.viewingTag)
        topLayout->addWidget(new components::ui::TagPill(qs(*content.viewingTag), top));
    topLayout->addStretch();
    headerLayout_->addWidget(top);
    auto* subtitle = new components::ui::TokenLabel(qs(content.subtitle), DesignTokens::caption(), SystemColor::secondary, header_);
    subtitle->setSelectable(true);
    subtitle->setAccessibleName("Release subtitle");
    headerLayout_->addWidget(subtitle);
    // Widgets added to a shown parent would otherwise appear only after the next event pass.
    top->show();
    subtitle->show();
}

void ReleaseDetail::showOverview(const HelmDetailContent& content)
{
    const auto& shown = model_->displayedRevision(release_);
    const auto* state = model_->payloadState(shown);
    OverviewInputs inputs{content.history, shown, std::nullopt, {}, {}, {}, std::nullopt, model_->canOpenSecrets()};
    if (state) {
        inputs.payloadKind = state->kind;
        inputs.failure = state->message;
        if (state->payload) {
            inputs.chartFacts = HelmDetailContent::chartFacts(*state->payload);
            inputs.revisionFacts = HelmDetailContent::revisionFacts(*state->payload, abbreviatedDateText);
            inputs.notes = HelmDetailContent::notes(*state->payload);
        }
    }
    if (shownOverview_ == inputs)
        return;
    shownOverview_ = std::move(inputs);
    const int scrolled = overview_->verticalScrollBar() ? overview_->verticalScrollBar()->value() : 0;
    auto* column = new QWidget(overview_);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(historyCard(content, column));
    layout->addWidget(payloadSection(*shownOverview_, column));
    // A stretch factor, so that a short overview leaves the room below its cards, which would
    // otherwise share it: a card's own trailing stretch makes it expand.
    layout->addStretch(1);
    delete overview_->takeWidget();
    overview_->setWidget(column);
    overview_->verticalScrollBar()->setValue(scrolled);
}

QWidget* ReleaseDetail::historyCard(const HelmDetailContent& content, QWidget* parent)
{
    auto* card = new components::ui::ContentCard("History", parent);
    card->contentLayout()->setSpacing(2);
    for (const auto& row : content.history) {
        auto* button = new HistoryRowButton(row, card);
        const auto revision = row.revision;
        connect(button, &QPushButton::clicked, this, [this, revision] {
            model_->setSelectedRevision(HelmDetailContent::revisionSelection(release_, revision));
        });
        card->addContent(button);
    }
    return card;
}

QWidget* ReleaseDetail::payloadSection(const OverviewInputs& shown, QWidget* parent)
{
    if (!shown.payloadKind || *shown.payloadKind == HelmModel::PayloadState::Case::loading)
        return inlineProgress(QString::fromUtf8(HelmDetailContent::decodingText), parent);
    if (*shown.payloadKind == HelmModel::PayloadState::Case::failed) {
        auto* text = new components::ui::TokenLabel(qs(HelmDetailContent::failedBanner(shown.failure)),
                                                    DesignTokens::captionMono(), SystemColor::primary, nullptr);
        text->setWordWrap(true);
        return new components::ui::StatusBanner(components::StatusSeverity::warning, true, text, parent);
    }
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* chart = new components::ui::ContentCard("Chart", section);
    chart->contentLayout()->setSpacing(4);
    for (const auto& fact : shown.chartFacts)
        chart->addContent(factRow(fact, chart));
    layout->addWidget(chart);

    auto* revision = new components::ui::ContentCard("Revision", section);
    revision->contentLayout()->setSpacing(4);
    for (const auto& fact : shown.revisionFacts)
        revision->addContent(factRow(fact, revision));
    auto* storage = new QWidget(revision);
    auto* storageLayout = new QHBoxLayout(storage);
    storageLayout->setContentsMargins(0, 0, 0, 0);
    storageLayout->setSpacing(8);
    auto* key = new components::ui::TokenLabel("Storage", DesignTokens::caption(), SystemColor::secondary, storage);
    key->setFixedWidth(140);
    key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    storageLayout->addWidget(key);
    if (shown.opensSecrets) {
        auto* link = new components::ui::ObjectLink(qs(shown.shown.secretName),
                                                    [this, stored = shown.shown] { model_->openSecret(stored); }, storage);
        link->setAccessibleName("Storage");
        storageLayout->addWidget(link);
    } else {
        storageLayout->addWidget(new components::ui::MonoText(qs(shown.shown.secretName), storage));
    }
    storageLayout->addStretch();
    revision->addContent(storage);
    layout->addWidget(revision);

    if (const auto& notes = shown.notes) {
        auto* card = new components::ui::ContentCard("Notes", section);
        auto* text = new components::ui::TokenLabel(qs(*notes), DesignTokens::captionMono(), SystemColor::primary, card);
        text->setWordWrap(true);
        text->setSelectable(true);
        text->setAccessibleName("Notes");
        card->addContent(text);
        layout->addWidget(card);
    }
    return section;
}

} // namespace dorvane::helm::ui
