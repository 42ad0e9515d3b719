#include "Dorvane/helm/ui/HelmView.h"

#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/SortedRowsTable.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/HelmPaneContent.h"
#include "Dorvane/helm/ui/HelmReleaseItems.h"
#include "Dorvane/helm/ui/HelmRowDelegate.h"
#include "Dorvane/helm/ui/HelmWidgets.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

// Minimum and ideal widths of the columns, in order.
constexpr int columnWidths[][2] = {{160, 220}, {130, 180}, {70, 100}, {55, 65}, {90, 130}, {70, 95}};

} // namespace

HelmView::HelmView(std::shared_ptr<HelmModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), sortOrder_(initialHelmSortOrder())
{
    setAccessibleName("Helm Releases");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    buildHeader(bar);
    layout->addWidget(bar);
    layout->addWidget(new components::ui::Divider(this));

    content_ = new QStackedWidget(this);
    progressPage_ = centredProgress(QString::fromUtf8(HelmPaneContent::progressText), content_);
    content_->addWidget(progressPage_);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);

    table_ = components::ui::sortedRowsTable("Releases", content_);
    items_ = new HelmReleaseItems(this);
    table_->setModel(items_);
    table_->setItemDelegate(new HelmRowDelegate(table_));
    auto* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < HelmReleaseItems::columnCount_; ++column)
        table_->setColumnWidth(column, columnWidths[column][1]);
    // The release column takes what the others leave, so Updated stays in view.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setMinimumSectionSize(columnWidths[3][0]);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        if (selecting_ || !index.isValid())
            return;
        model_->setSelectedID(items_->rows()[std::size_t(index.row())].id());
    });
    content_->addWidget(table_);
    layout->addWidget(content_, 1);

    // The Updated ages move on by themselves.
    auto* ages = new QTimer(this);
    ages->setInterval(components::ui::AgeText::refreshIntervalMs);
    connect(ages, &QTimer::timeout, table_->viewport(), [this] { table_->viewport()->update(); });
    ages->start();

    connections_.emplace_back(model_->stateChanged.connect([this] {
        showState();
        showRows();
    }));
    connections_.emplace_back(model_->summariesChanged.connect([this] {
        showRows();
        showState();
    }));
    connections_.emplace_back(model_->searchTextChanged.connect([this] {
        if (search_->text() != qs(model_->searchText()))
            search_->setText(qs(model_->searchText()));
        showRows();
        showState();
    }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { selectShown(); }));
    if (const auto& session = model_->session()) {
        connections_.emplace_back(session->dynamicClientChanged.connect([this] { followListKey(); }));
        connections_.emplace_back(session->namespaceScopeChanged.connect([this] { followListKey(); }));
    }
    header->setSortIndicator(HelmReleaseItems::column(sortOrder_.front().key), Qt::AscendingOrder);
    showState();
    showRows();
    followListKey();
}

HelmView::~HelmView() = default;

void HelmView::buildHeader(QWidget* bar)
{
    auto* flow = new components::ui::FlowLayout(12, bar);
    flow->setContentsMargins(16, 8, 16, 8);

    auto* filter = new QWidget(bar);
    auto* filterLayout = new QHBoxLayout(filter);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(4);
    filterLayout->addWidget(new components::ui::SymbolView("magnifyingglass", SystemColor::tertiary, 14, filter));
    search_ = new QLineEdit(filter);
    search_->setPlaceholderText("Filter releases");
    search_->setAccessibleName("Filter releases");
    search_->setFrame(false);
    search_->setFont(DesignTokens::callout());
    search_->setText(qs(model_->searchText()));
    filterLayout->addWidget(search_, 1);
    filter->setFixedWidth(200);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setSearchText(text.toStdString()); });
    flow->addWidget(filter);

    clearSearch_ = new QPushButton("Clear search", bar);
    clearSearch_->setAccessibleName("Clear search");
    connect(clearSearch_, &QPushButton::clicked, this, [this] { model_->setSearchText(""); });
    flow->addWidget(clearSearch_);

    auto* status = new QWidget(bar);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    reading_ = busyBar(status, 40, "Reading");
    reading_->setFixedHeight(8);
    statusLayout->addWidget(reading_);
    count_ = new components::ui::TokenLabel({}, DesignTokens::caption2(), SystemColor::tertiary, status);
    count_->setAccessibleName("Release count");
    statusLayout->addWidget(count_);
    age_ = new components::ui::AgeText(kube::Timestamp{}, std::nullopt, {}, status);
    age_->setFont(DesignTokens::caption2());
    age_->setColor(SystemColor::tertiary);
    statusLayout->addWidget(age_);
    ago_ = new components::ui::TokenLabel("ago", DesignTokens::caption2(), SystemColor::tertiary, status);
    statusLayout->addWidget(ago_);
    flow->addWidget(status);

    refresh_ = new QPushButton("Refresh", bar);
    components::ui::setButtonSymbol(refresh_, "arrow.clockwise");
    refresh_->setAccessibleName("Refresh");
    refresh_->setToolTip("Re-read the release ledger now");
    connect(refresh_, &QPushButton::clicked, this, [this] { model_->refresh(); });
    flow->addWidget(refresh_);
}

void HelmView::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

QString HelmView::statusText() const
{
    if (!count_->isVisibleTo(this))
        return {};
    return count_->text() + QLatin1Char(' ') + age_->text() + QLatin1Char(' ') + ago_->text();
}

void HelmView::followListKey()
{
    const std::string key = model_->listKey();
    if (!read_.changes(key))
        return;
    read_.restart(key, model_->listReleases(), "helm list");
}

void HelmView::showState()
{
    const auto content = HelmPaneContent::of(*model_);
    clearSearch_->setVisible(!model_->searchText().empty());
    reading_->setVisible(content.reading);
    refresh_->setEnabled(!content.reading);
    const bool counted = content.countText.has_value();
    count_->setVisible(counted);
    age_->setVisible(counted);
    ago_->setVisible(counted);
    if (counted) {
        count_->setText(qs(*content.countText));
        age_->setMoment(*model_->lastRefresh());
    }
    switch (content.kind) {
    case HelmPaneContent::Case::progress:
        content_->setCurrentWidget(progressPage_);
        return;
    case HelmPaneContent::Case::table:
        content_->setCurrentWidget(table_);
        return;
    case HelmPaneContent::Case::placeholder:
        break;
    }
    const auto& shown = *content.placeholder;
    components::ui::EmptyState::Content state;
    state.title = qs(shown.title);
    state.systemImage = qs(shown.symbol);
    state.description = qs(shown.description);
    state.mono = shown.mono;
    if (shown.action != HelmPaneContent::Placeholder::Action::none) {
        state.actionTitle = qs(shown.actionTitle);
        if (shown.action == HelmPaneContent::Placeholder::Action::retry)
            state.action = [this] { model_->refresh(); };
        else
            state.action = [this] { model_->setSearchText(""); };
    }
    placeholder_->setContent(std::move(state));
    content_->setCurrentWidget(placeholder_);
}

void HelmView::showRows()
{
    items_->setRows(helmRows(*model_, sortOrder_));
    selectShown();
}

void HelmView::selectShown()
{
    const auto& id = model_->selectedID();
    components::ui::showSelectedRow(table_, id ? items_->rowOf(*id) : -1, selecting_);
}

void HelmView::sortBy(int column)
{
    components::ui::sortByHeader(table_, column, HelmReleaseItems::sortKey(column), sortOrder_);
    showRows();
}

} // namespace dorvane::helm::ui
