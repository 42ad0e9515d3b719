#include "Dorvane/detector/ui/StuckDeleteView.h"

#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckDeletePaneContent.h"
#include "Dorvane/detector/ui/StuckDeleteRow.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::detector::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

components::ui::TokenLabel* summaryPart(const QString& text, QWidget* parent, SystemColor color = SystemColor::tertiary)
{
    auto* label = new components::ui::TokenLabel(text, DesignTokens::caption2(), color, parent);
    // The summary is short: never cut.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

} // namespace

StuckDeleteView::StuckDeleteView(std::shared_ptr<StuckDeleteModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Terminating");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    barLayout->setSpacing(12);
    auto* thresholdLabel = new QLabel("Terminating longer than", bar);
    barLayout->addWidget(thresholdLabel);
    threshold_ = new QComboBox(bar);
    threshold_->setAccessibleName("Terminating longer than");
    threshold_->setToolTip("Only show objects that have been terminating at least this long");
    for (const auto& choice : thresholdChoices)
        threshold_->addItem(qs(std::string(choice.label)), choice.seconds);
    thresholdLabel->setBuddy(threshold_);
    connect(threshold_, &QComboBox::activated, this,
            [this](int index) { model_->setThresholdSeconds(threshold_->itemData(index).toDouble()); });
    barLayout->addWidget(threshold_);
    barLayout->addStretch(1);

    summary_ = new QWidget(bar);
    auto* summaryLayout = new QHBoxLayout(summary_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(4);
    summarySpinner_ = new writes::ui::BusyIndicator(summary_);
    summaryLayout->addWidget(summarySpinner_);
    kinds_ = summaryPart({}, summary_);
    summaryLayout->addWidget(kinds_);
    unlistableDot_ = summaryPart(QString::fromUtf8("\u00b7"), summary_);
    summaryLayout->addWidget(unlistableDot_);
    unlistable_ = summaryPart({}, summary_, SystemColor::orange);
    summaryLayout->addWidget(unlistable_);
    summaryLayout->addWidget(summaryPart(QString::fromUtf8("\u00b7"), summary_));
    summaryLayout->addWidget(summaryPart("scanned", summary_));
    scannedAge_ = new components::ui::AgeText({}, std::nullopt, {}, summary_);
    scannedAge_->setFont(DesignTokens::caption2());
    scannedAge_->setColor(SystemColor::tertiary);
    scannedAge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    summaryLayout->addWidget(scannedAge_);
    summaryLayout->addWidget(summaryPart("ago", summary_));
    barLayout->addWidget(summary_);

    rescan_ = new QPushButton("Rescan", bar);
    components::ui::setButtonSymbol(rescan_, "arrow.clockwise");
    rescan_->setAccessibleName("Rescan");
    rescan_->setToolTip("Sweep every kind again for terminating objects");
    connect(rescan_, &QPushButton::clicked, this, [this] { model_->startScan(); });
    barLayout->addWidget(rescan_);
    layout->addWidget(bar);
    layout->addWidget(new components::ui::Divider(this));

    content_ = new QStackedWidget(this);
    sweeping_ = new QWidget(content_);
    auto* sweepingLayout = new QVBoxLayout(sweeping_);
    sweepingLayout->addStretch();
    auto* sweepingIndicator = new writes::ui::BusyIndicator(sweeping_);
    sweepingIndicator->setFixedSize(160, 8);
    sweepingIndicator->show();
    sweepingLayout->addWidget(sweepingIndicator, 0, Qt::AlignCenter);
    auto* sweepingText = new components::ui::TokenLabel(qs(std::string(StuckDeletePaneContent::sweepingText)),
                                                        DesignTokens::callout(), SystemColor::secondary, sweeping_);
    sweepingLayout->addWidget(sweepingText, 0, Qt::AlignCenter);
    sweepingLayout->addStretch();
    content_->addWidget(sweeping_);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);
    list_ = new QListWidget(content_);
    list_->setAccessibleName("Terminating objects");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (selecting_ || row < 0 || row >= int(shownIDs_.size()))
            return;
        model_->setSelectedID(shownIDs_[std::size_t(row)]);
    });
    content_->addWidget(list_);
    layout->addWidget(content_, 1);

    connections_.emplace_back(model_->changed.connect([this] {
        showScan();
        showRows();
    }));
    connections_.emplace_back(model_->thresholdChanged.connect([this] {
        showScan();
        showRows();
    }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { selectShown(); }));
    showScan();
    showRows();
}

StuckDeleteView::~StuckDeleteView() = default;

void StuckDeleteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!model_->hasScanned())
        model_->startScan();
}

QString StuckDeleteView::summaryText() const
{
    if (!summary_->isVisibleTo(this))
        return {};
    QStringList parts{kinds_->text()};
    if (unlistable_->isVisibleTo(summary_))
        parts << unlistable_->text();
    parts << "scanned " + scannedAge_->text() + " ago";
    return parts.join(QString::fromUtf8(" \u00b7 "));
}

void StuckDeleteView::showScan()
{
    for (int i = 0; i < threshold_->count(); ++i)
        if (threshold_->itemData(i).toDouble() == model_->thresholdSeconds())
            threshold_->setCurrentIndex(i);
    rescan_->setEnabled(!model_->isScanning());
    const bool summarised = model_->hasScanned() && model_->lastScan();
    summary_->setVisible(summarised);
    if (!summarised)
        return;
    summarySpinner_->setVisible(model_->isScanning());
    kinds_->setText(qs(StuckDeletePaneContent::kindsText(model_->kindsScanned())));
    const auto unlistable = StuckDeletePaneContent::unlistableText(model_->kindsSkipped());
    unlistableDot_->setVisible(unlistable.has_value());
    unlistable_->setVisible(unlistable.has_value());
    unlistable_->setText(qs(unlistable.value_or("")));
    scannedAge_->setMoment(*model_->lastScan());
}

void StuckDeleteView::showRows()
{
    if (model_->isScanning() && !model_->hasScanned()) {
        content_->setCurrentWidget(sweeping_);
        return;
    }
    const auto visible = model_->visibleObjects();
    if (visible.empty()) {
        const auto text = StuckDeletePaneContent::emptyState(model_->hasScanned(), model_->thresholdSeconds());
        placeholder_->setContent({qs(text.title), qs(text.symbol), qs(text.description)});
        content_->setCurrentWidget(placeholder_);
        shownIDs_.clear();
        list_->clear();
        return;
    }
    std::vector<std::string> ids;
    for (const auto& object : visible)
        ids.push_back(object.id);
    // A rescan that finds the same objects rebuilds the rows (their records may have changed).
    selecting_ = true;
    list_->clear();
    shownIDs_ = std::move(ids);
    for (const auto& object : visible) {
        auto* item = new QListWidgetItem(list_);
        auto* row = new StuckDeleteRow(object, list_);
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::AccessibleTextRole, row->accessibleName());
        list_->setItemWidget(item, row);
    }
    selecting_ = false;
    content_->setCurrentWidget(list_);
    selectShown();
}

void StuckDeleteView::selectShown()
{
    selecting_ = true;
    const auto& selected = model_->selectedID();
    int row = -1;
    for (std::size_t i = 0; selected && i < shownIDs_.size(); ++i)
        if (shownIDs_[i] == *selected)
            row = int(i);
    if (row < 0)
        list_->clearSelection();
    list_->setCurrentRow(row);
    selecting_ = false;
}

} // namespace dorvane::detector::ui
