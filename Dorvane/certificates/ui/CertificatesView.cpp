#include "Dorvane/certificates/ui/CertificatesView.h"

#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/CertificatesPaneContent.h"
#include "Dorvane/certificates/ui/CertificateItems.h"
#include "Dorvane/certificates/ui/CertificateRowDelegate.h"
#include "Dorvane/certificates/ui/CertificateWidgets.h"
#include "Dorvane/certificates/ui/ExpiryHorizonBand.h"
#include "Dorvane/certificates/ui/ManualProbeForm.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/components/ui/SortedRowsTable.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace dorvane::certificates::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;
using components::ui::TokenLabel;
using Content = CertificatesPaneContent;

namespace {

// Starting widths of the columns, in order; the certificate column takes what is left over.
constexpr int columnWidths[] = {130, 180, 130, 140, 80, 160};

QProgressBar* busy(QWidget* parent, int width, const QString& name)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setAccessibleName(name);
    return bar;
}

void clearLayout(QLayout* layout)
{
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

std::vector<CertificatePresentationRow::SortComparator> CertificatesView::defaultSortOrder()
{
    using Key = CertificatePresentationRow::SortKey;
    return {{Key::expiryBand, true}, {Key::expirySortDate, true}};
}

CertificatesView::CertificatesView(std::shared_ptr<CertificatesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), sortOrder_(defaultSortOrder())
{
    setAccessibleName("Certificates");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Filter row.
    auto* filterRow = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(8, 8, 8, 8);
    filterLayout->setSpacing(8);
    search_ = new QLineEdit(filterRow);
    search_->setPlaceholderText(Content::filterPlaceholder);
    search_->setAccessibleName(Content::filterPlaceholder);
    search_->setClearButtonEnabled(false);
    filterLayout->addWidget(search_, 1);
    clearSearch_ = new QPushButton("Clear search", filterRow);
    clearSearch_->setAccessibleName("Clear search");
    filterLayout->addWidget(clearSearch_);
    layout->addWidget(filterRow);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        showRows();
        showState();
    });
    connect(clearSearch_, &QPushButton::clicked, this, [this] { search_->clear(); });

    // Sources and controls.
    auto* block = new QWidget(this);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(16, 8, 16, 8);
    blockLayout->setSpacing(8);
    coverageRow_ = new QWidget(block);
    coverageRow_->setAccessibleName("Coverage");
    coverageFlow_ = new components::ui::FlowLayout(8, coverageRow_);
    coverageFlow_->setContentsMargins(0, 0, 0, 0);
    blockLayout->addWidget(coverageRow_);
    buildControls(block);
    layout->addWidget(block);
    layout->addWidget(new components::ui::Divider(this));

    // Summary.
    summary_ = new QWidget(this);
    auto* summaryLayout = new QVBoxLayout(summary_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(0);
    auto* summaryBody = new QWidget(summary_);
    auto* bodyLayout = new QVBoxLayout(summaryBody);
    bodyLayout->setContentsMargins(16, 12, 16, 12);
    bodyLayout->setSpacing(12);
    stats_ = new QWidget(summaryBody);
    statsFlow_ = new components::ui::FlowLayout(16, stats_);
    statsFlow_->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(stats_);
    horizon_ = new ExpiryHorizonBand(summaryBody);
    bodyLayout->addWidget(horizon_);
    summaryLayout->addWidget(summaryBody);
    summaryLayout->addWidget(new components::ui::Divider(summary_));
    layout->addWidget(summary_);

    // List area.
    content_ = new QStackedWidget(this);
    progressPage_ = new QWidget(content_);
    {
        auto* page = new QVBoxLayout(progressPage_);
        page->addStretch();
        auto* bar = busy(progressPage_, 160, qs(std::string(Content::progressText)));
        page->addWidget(bar, 0, Qt::AlignHCenter);
        page->addWidget(new TokenLabel(QString::fromUtf8(Content::progressText), DesignTokens::callout(),
                                       SystemColor::secondary, progressPage_),
                        0, Qt::AlignHCenter);
        page->addStretch();
    }
    content_->addWidget(progressPage_);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);
    table_ = components::ui::sortedRowsTable("Certificates table", content_);
    items_ = new CertificateItems(this);
    table_->setModel(items_);
    table_->setItemDelegate(new CertificateRowDelegate(table_));
    auto* header = table_->horizontalHeader();
    header->setMinimumSectionSize(60);
    for (int column = 0; column < CertificateItems::columnCount_; ++column)
        table_->setColumnWidth(column, columnWidths[column]);
    header->setSectionResizeMode(CertificateItems::certificate, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        if (selecting_ || !index.isValid())
            return;
        model_->setSelectedID(items_->rows()[std::size_t(index.row())].id());
    });
    content_->addWidget(table_);
    layout->addWidget(content_, 1);

    connections_.emplace_back(model_->recordsChanged.connect([this] {
        showRows();
        showSummary();
        showState();
    }));
    connections_.emplace_back(model_->coverageChanged.connect([this] { showCoverage(); }));
    connections_.emplace_back(model_->scanningChanged.connect([this] { showState(); }));
    connections_.emplace_back(model_->thresholdsChanged.connect([this] { showSummary(); }));
    connections_.emplace_back(model_->probesChanged.connect([this] {
        showRows();
        showSummary();
    }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { selectShown(); }));
    if (const auto& session = model_->session())
        connections_.emplace_back(session->dynamicClientChanged.connect([this] { followScanKey(); }));
    header->setSortIndicator(CertificateItems::status, Qt::AscendingOrder);
    // The settings the model follows, passed on as the pane appears.
    const auto& thresholds = model_->thresholds();
    model_->applyThresholds(thresholds.criticalDays, thresholds.warningDays);
    showCoverage();
    showRows();
    showSummary();
    showState();
    followScanKey();
}

CertificatesView::~CertificatesView()
{
    if (popover_)
        delete popover_.data();
}

void CertificatesView::buildControls(QWidget* block)
{
    auto* controls = new QWidget(block);
    auto* flow = new components::ui::FlowLayout(8, controls);
    flow->setContentsMargins(0, 0, 0, 0);

    lastScan_ = new QWidget(controls);
    auto* statusLayout = new QHBoxLayout(lastScan_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    scanning_ = busy(lastScan_, 32, "Scanning");
    scanning_->setFixedHeight(8);
    statusLayout->addWidget(scanning_);
    statusLayout->addWidget(new TokenLabel("scanned", DesignTokens::caption2(), SystemColor::tertiary, lastScan_));
    age_ = new components::ui::AgeText(kube::Timestamp{}, std::nullopt, {}, lastScan_);
    age_->setFont(DesignTokens::caption2());
    age_->setColor(SystemColor::tertiary);
    statusLayout->addWidget(age_);
    statusLayout->addWidget(new TokenLabel("ago", DesignTokens::caption2(), SystemColor::tertiary, lastScan_));
    flow->addWidget(lastScan_);

    probeEndpoint_ = new QPushButton(Content::probeEndpointTitle, controls);
    components::ui::setButtonSymbol(probeEndpoint_, "dot.radiowaves.left.and.right");
    probeEndpoint_->setAccessibleName(Content::probeEndpointTitle);
    probeEndpoint_->setToolTip(Content::probeEndpointHelp);
    connect(probeEndpoint_, &QPushButton::clicked, this, [this] { setManualProbeShown(!popover_ || !popover_->isVisible()); });
    flow->addWidget(probeEndpoint_);

    rescan_ = new QPushButton("Rescan", controls);
    components::ui::setButtonSymbol(rescan_, "arrow.clockwise");
    rescan_->setAccessibleName("Rescan");
    rescan_->setToolTip(Content::rescanHelp);
    connect(rescan_, &QPushButton::clicked, this, [this] { model_->startScan(); });
    flow->addWidget(rescan_);
    block->layout()->addWidget(controls);
}

void CertificatesView::setManualProbeShown(bool shown)
{
    if (!shown) {
        if (popover_)
            popover_->close();
        return;
    }
    if (!popover_)
        popover_ = new components::ui::Popover(probeEndpoint_);
    popover_->setContent(new ManualProbeForm(model_));
    popover_->open();
    if (auto* form = manualProbeForm())
        form->hostField()->setFocus();
}

ManualProbeForm* CertificatesView::manualProbeForm() const
{
    return popover_ && popover_->isVisible() ? qobject_cast<ManualProbeForm*>(popover_->content()) : nullptr;
}

void CertificatesView::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

QString CertificatesView::lastScanText() const
{
    if (!lastScan_->isVisibleTo(this))
        return {};
    return QStringLiteral("scanned ") + age_->text() + QStringLiteral(" ago");
}

void CertificatesView::followScanKey()
{
    const std::string key = model_->scanKey();
    if (!scan_.changes(key))
        return;
    scan_.restart(key, model_->scanLoop(), "certificate scan loop");
}

std::vector<CertificatePresentationRow> CertificatesView::currentRows() const
{
    const auto now = model_->lastScan().value_or(timeNow());
    return CertificatePresentationRow::rows(model_->records(), now, search_->text().toStdString(), sortOrder_);
}

void CertificatesView::showRows()
{
    items_->setRows(currentRows(), model_->probeAttempts());
    selectShown();
}

void CertificatesView::showState()
{
    const auto content = Content::of(*model_, std::size_t(items_->rowCount()));
    clearSearch_->setVisible(!search_->text().isEmpty());
    lastScan_->setVisible(content.showsLastScan);
    scanning_->setVisible(model_->isScanning());
    if (content.showsLastScan)
        age_->setMoment(*model_->lastScan());
    rescan_->setEnabled(!model_->isScanning());
    summary_->setVisible(content.showsSummary);
    switch (content.kind) {
    case Content::Case::progress: content_->setCurrentWidget(progressPage_); return;
    case Content::Case::table: content_->setCurrentWidget(table_); return;
    case Content::Case::placeholder: break;
    }
    const auto& shown = *content.placeholder;
    components::ui::EmptyState::Content state;
    state.title = qs(shown.title);
    state.systemImage = qs(shown.symbol);
    state.description = qs(shown.description);
    if (shown.clearSearchAction) {
        state.actionTitle = QStringLiteral("Clear search");
        state.action = [this] { search_->clear(); };
    }
    placeholder_->setContent(std::move(state));
    content_->setCurrentWidget(placeholder_);
}

void CertificatesView::showCoverage()
{
    clearLayout(coverageFlow_);
    for (const auto& source : model_->coverage())
        coverageFlow_->addWidget(coverageChip(source, coverageRow_));
    coverageRow_->setVisible(!model_->coverage().empty());
}

void CertificatesView::showSummary()
{
    const auto summary = model_->summaryCounts();
    const auto& thresholds = model_->thresholds();
    clearLayout(statsFlow_);
    for (const auto& stat : Content::stats(summary, thresholds))
        statsFlow_->addWidget(certStat(stat, stats_));
    stats_->setAccessibleName(qs(Content::summarySentence(summary, thresholds)));
    horizon_->setRecords(model_->records(), model_->lastScan().value_or(timeNow()));
}

void CertificatesView::selectShown()
{
    const auto& id = model_->selectedID();
    components::ui::showSelectedRow(table_, id ? items_->rowOf(*id) : -1, selecting_);
}

void CertificatesView::sortBy(int column)
{
    if (!CertificateItems::sortable(column)) {
        const auto& first = sortOrder_.front();
        table_->horizontalHeader()->setSortIndicator(CertificateItems::column(first.key),
                                                     first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    components::ui::sortByHeader(table_, column, CertificateItems::sortKey(column), sortOrder_);
    showRows();
}

} // namespace dorvane::certificates::ui
