#include "Dorvane/tables/ui/TableViewFrame.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/ui/FirstColumnFill.h"
#include "Dorvane/tables/ui/FoldingSwitchRow.h"
#include "Dorvane/tables/ui/ResourceCellDelegate.h"
#include "Dorvane/tables/ui/SelectorFilterButton.h"
#include "Dorvane/tables/ui/TableToggleButton.h"
#include "Platform/async/MainExecutor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace dorvane::tables::ui {

TableViewFrame::TableViewFrame(ClusterSession& session, const Setup& setup, QWidget* parent)
    : QWidget(parent), session_(session), tasks_(std::make_unique<async::OwnedTasks>(async::mainExecutor()))
{
    setAccessibleName(setup.accessibleName);
    filter_ = new QLineEdit(this);
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setMinimumWidth(220);
    selectors_ = new SelectorFilterButton(session_.shared_from_this(), this);
    selectors_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* wide = new TableToggleButton(QStringLiteral("Wide columns"), "rectangle.split.3x1", setup.wideHelp, this);
    auto* metrics = new TableToggleButton(QStringLiteral("Metrics columns"), "gauge.with.needle",
                                          QStringLiteral("Show live CPU and memory usage (metrics.k8s.io)"), this);
    wideButton_ = wide;
    metricsButton_ = metrics;
    wide->setShownStateObserver([this] { followColumnSwitches(); });
    metrics->setShownStateObserver([this] { followColumnSwitches(); });
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->setSpacing(6);
    toolbar->addWidget(filter_);
    toolbar->addStretch(1);
    toolbar->addWidget(selectors_);
    switches_ = new FoldingSwitchRow(this);
    switches_->addSwitch(wideButton_);
    switches_->addSwitch(metricsButton_);
    toolbar->addWidget(switches_);

    notice_ = new QLabel(this);
    notice_->setFont(components::ui::DesignTokens::caption());
    notice_->setContentsMargins(8, 8, 8, 8);
    notice_->setAutoFillBackground(true);
    updateNoticePalette();
    notice_->setAccessibleName(QStringLiteral("Sort notice"));
    notice_->hide();

    table_ = new QTableView(this);
    table_->setAccessibleName(setup.rowsName);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setTextElideMode(setup.elideMode);
    table_->setItemDelegate(new ResourceCellDelegate(table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setMinimumSectionSize(setup.minimumSectionSize);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->installEventFilter(this);
    nameFill_ = new FirstColumnFill(table_);

    placeholder_ = new components::ui::EmptyState({}, this);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(table_);
    stack_->addWidget(placeholder_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(notice_);
    layout->addWidget(stack_, 1);

    // Connected before any view's own handler, so that they see the new identity.
    clientConnection_ = session_.dynamicClientChanged.connect([this] { ++clientGeneration_; });
    tasks_->spawn(ageClock_.run(async::Clock::system()), "table age clock");
}

TableViewFrame::~TableViewFrame()
{
    // The switches go after this frame's members.
    for (auto* button : {wideButton_, metricsButton_})
        static_cast<TableToggleButton*>(button)->setShownStateObserver({});
    tasks_.reset();
}

void TableViewFrame::setRowsModel(QAbstractItemModel* model)
{
    table_->setModel(model);
}

void TableViewFrame::updateNoticePalette()
{
    QPalette noticePalette = notice_->palette();
    noticePalette.setColor(QPalette::Window, components::ui::DesignTokens::subtleFill(palette()));
    noticePalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    notice_->setPalette(noticePalette);
}

void TableViewFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateNoticePalette();
    QWidget::changeEvent(event);
}

void TableViewFrame::showNotice(const std::optional<std::string>& notice)
{
    notice_->setVisible(notice.has_value());
    notice_->setText(QString::fromStdString(notice.value_or("")));
}

void TableViewFrame::showOverlay(const TableOverlay& overlay, std::function<void(TableOverlay::Action)> run)
{
    if (overlay == shownOverlay_)
        return;
    shownOverlay_ = overlay;
    if (overlay.kind == TableOverlay::Kind::none) {
        stack_->setCurrentWidget(table_);
        return;
    }
    components::ui::EmptyState::Content content;
    content.title = QString::fromStdString(overlay.title);
    content.systemImage = QString::fromStdString(overlay.symbol);
    content.description = QString::fromStdString(overlay.description);
    content.mono = overlay.monospacedDescription;
    if (overlay.action != TableOverlay::Action::none) {
        content.actionTitle = QString::fromStdString(overlay.actionTitle());
        content.action = [run = std::move(run), action = overlay.action] { run(action); };
    }
    placeholder_->setContent(std::move(content));
    stack_->setCurrentWidget(placeholder_);
}

std::string TableViewFrame::clientIdentity() const
{
    return session_.dynamicClient() ? std::to_string(clientGeneration_) : std::string();
}

bool TableViewFrame::renewMetricsTask(const std::string& id)
{
    if (id == metricsTaskID_)
        return false;
    metricsTaskID_ = id;
    if (metricsTask_)
        tasks_->cancel(*metricsTask_);
    metricsTask_.reset();
    return true;
}

void TableViewFrame::startMetricsTask(boost::asio::awaitable<void> task, std::string name)
{
    metricsTask_ = tasks_->spawn(std::move(task), std::move(name));
}

void TableViewFrame::showSelectorEditor()
{
    selectors_->setEditorShown(true);
}

bool TableViewFrame::offersWideColumns() const { return wideButton_->isEnabled() && !wideButton_->isHidden(); }

bool TableViewFrame::wideColumns() const { return wideButton_->isChecked(); }

void TableViewFrame::setWideColumns(bool on)
{
    if (offersWideColumns())
        wideButton_->setChecked(on);
}

bool TableViewFrame::offersMetricsColumns() const
{
    return metricsButton_->isEnabled() && !metricsButton_->isHidden();
}

bool TableViewFrame::metricsColumns() const { return metricsButton_->isChecked(); }

void TableViewFrame::setMetricsColumns(bool on)
{
    if (offersMetricsColumns())
        metricsButton_->setChecked(on);
}

void TableViewFrame::followColumnSwitches()
{
    const std::array<bool, 4> now{offersWideColumns(), wideColumns(), offersMetricsColumns(), metricsColumns()};
    if (now == columnSwitches_)
        return;
    columnSwitches_ = now;
    Q_EMIT columnSwitchesChanged();
}

void TableViewFrame::focusFilter()
{
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

bool TableViewFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_J || key->key() == Qt::Key_K)
                return moveSelection(key->key() == Qt::Key_J ? 1 : -1);
            if (key->key() == Qt::Key_Slash) {
                focusFilter();
                return true;
            }
            if (key->key() == Qt::Key_Home) {
                // From a selected row the step clamps to the first; without one, a step forward starts there.
                const bool selected = table_->selectionModel() && table_->selectionModel()->hasSelection();
                return moveSelection(selected ? -table_->model()->rowCount() : 1);
            }
        }
        // Letters do not search the rows as the toolkit's type-ahead would: j, k and / are the keys.
        const bool typed = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier &&
                           !key->text().isEmpty() && key->text().front().isPrint() && key->key() != Qt::Key_Space;
        if (typed)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorvane::tables::ui
