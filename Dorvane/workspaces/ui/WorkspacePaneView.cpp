#include "Dorvane/workspaces/ui/WorkspacePaneView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/PaneStatus.h"
#include "Dorvane/workspaces/ui/PaneFonts.h"
#include "Dorvane/workspaces/ui/PaneRowDelegate.h"
#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"
#include "Dorvane/workspaces/ui/PaneRowsTableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace dorvane::workspaces::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;
using components::ui::qs;

WorkspacePaneView::WorkspacePaneView(std::shared_ptr<ClusterSession> session, WorkspacePane pane,
                                     ActivateRow onActivate, QWidget* parent)
    : QFrame(parent), model_(std::move(session), std::move(pane)), onActivate_(std::move(onActivate))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    headerLayout->setSpacing(4);
    title_ = new TokenLabel(QString(), DesignTokens::calloutMonoMedium(), SystemColor::primary, header);
    title_->setAccessibleName("Pane title");
    scope_ = new TokenLabel(QString(), DesignTokens::caption2(), SystemColor::secondary, header);
    scope_->setAccessibleName("Pane scope");
    statusSymbol_ = new QLabel(header);
    statusSymbol_->setAccessibleName(QString());
    status_ = new TokenLabel(QString(), DesignTokens::caption2(), SystemColor::secondary, header);
    status_->setAccessibleName("Pane status");
    headerLayout->addWidget(title_);
    headerLayout->addWidget(scope_);
    headerLayout->addStretch();
    headerLayout->addSpacing(4);
    headerLayout->addWidget(statusSymbol_);
    headerLayout->addWidget(status_);
    layout->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    content_ = new QStackedWidget(this);
    message_ = new TokenLabel(QString(), DesignTokens::caption(), SystemColor::tertiary, content_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(12, 0, 12, 0);
    message_->setAccessibleName("Pane message");
    rows_ = new PaneRowsItemModel(this);
    list_ = new PaneRowsTableView(content_);
    list_->setAccessibleName("Pane rows");
    list_->setModel(rows_);
    delegate_ = new PaneRowDelegate(*rows_, list_);
    list_->setItemDelegate(delegate_);
    list_->horizontalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setMinimumSectionSize(1);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const auto* row = rows_->rowAt(index.row());
        if (row && onActivate_ && model_.resolvedKind())
            onActivate_(*model_.resolvedKind(), *row);
    });
    content_->addWidget(message_);
    content_->addWidget(list_);
    layout->addWidget(content_, 1);

    // Ages move on by themselves.
    ageClock_ = new QTimer(this);
    ageClock_->setInterval(5000);
    connect(ageClock_, &QTimer::timeout, list_->viewport(), qOverload<>(&QWidget::update));
    ageClock_->start();

    modelConnection_ = model_.changed.connect([this] { refresh(); });
    refresh();
}

WorkspacePaneView::~WorkspacePaneView()
{
    modelConnection_.disconnect();
    watcherConnections_.clear();
}

void WorkspacePaneView::setPresenting(bool presenting)
{
    if (presenting == presenting_)
        return;
    presenting_ = presenting;
    applyFonts();
    refreshStatus();
}

void WorkspacePaneView::applyFonts()
{
    const qreal scale = presenting_ ? presentationScale : 1.0;
    title_->setFont(scaledFont(DesignTokens::calloutMonoMedium(), scale));
    scope_->setFont(scaledFont(DesignTokens::caption2(), scale));
    status_->setFont(scaledFont(DesignTokens::caption2(), scale));
    message_->setFont(scaledFont(DesignTokens::caption(), scale));
    delegate_->setScale(scale);
    // The rows' height follows the type.
    list_->verticalHeader()->setDefaultSectionSize(delegate_->sizeHint({}, {}).height());
}

void WorkspacePaneView::observeWatcher()
{
    const auto& watcher = model_.watcher();
    if (watcher == observed_)
        return;
    watcherConnections_.clear();
    observed_ = watcher;
    if (watcher) {
        watcherConnections_.emplace_back(watcher->stateChanged.connect([this] { refreshStatus(); }));
        watcherConnections_.emplace_back(watcher->rowsChanged.connect([this] { refreshStatus(); }));
    }
}

void WorkspacePaneView::refresh()
{
    title_->setText(qs(model_.title()));
    setAccessibleName(QStringLiteral("Pane ") + title_->text());
    scope_->setText(qs(model_.scopeText()));
    scope_->setVisible(!scope_->text().isEmpty());
    observeWatcher();
    delegate_->setAllNamespaces(model_.allNamespaces());
    rows_->setActivatable(bool(onActivate_) && model_.resolvedKind());
    rows_->setWatcher(model_.watcher(), model_.newestFirst());
    refreshStatus();
}

void WorkspacePaneView::refreshStatus()
{
    const auto& watcher = model_.watcher();
    status_->setVisible(bool(watcher));
    if (!watcher) {
        showSymbol(std::nullopt);
        message_->setFont(scaledFont(DesignTokens::caption(), presenting_ ? presentationScale : 1.0));
        message_->setColor(SystemColor::tertiary);
        message_->setText(qs(model_.placeholderText()));
        content_->setCurrentWidget(message_);
        return;
    }
    const auto& state = watcher->state();
    const std::size_t count = watcher->rows().size();
    status_->setText(qs(PaneStatus::statusText(state, count)));
    showSymbol(PaneStatus::symbol(state, presenting_));
    if (count > 0) {
        content_->setCurrentWidget(list_);
        return;
    }
    using Case = watch::ResourceWatcher::State::Case;
    const bool stateMessage = state.kind() == Case::reconnecting || state.kind() == Case::failed ||
                              state.kind() == Case::gone;
    const qreal scale = presenting_ ? presentationScale : 1.0;
    message_->setFont(scaledFont(stateMessage ? DesignTokens::caption2() : DesignTokens::caption(), scale));
    message_->setColor(stateMessage ? SystemColor::secondary : SystemColor::tertiary);
    message_->setText(qs(PaneStatus::emptyText(state)));
    content_->setCurrentWidget(message_);
}

void WorkspacePaneView::showSymbol(const std::optional<PaneStatus::Symbol>& symbol)
{
    // Drawn and shown again only when it changes: every publication refreshes the status, and a
    // label shown anew relays the pane out.
    if (!symbol) {
        statusSymbol_->setVisible(false);
        shownSymbol_.reset();
        return;
    }
    const int size = qRound(8 * (presenting_ ? presentationScale : 1.0));
    ShownSymbol next{std::string(symbol->name), DesignTokens::color(symbol->colour, palette()), size, devicePixelRatioF()};
    if (next != shownSymbol_) {
        statusSymbol_->setPixmap(
            components::ui::SymbolIcons::tintedPixmap(next.name, next.size, next.colour, next.devicePixelRatio));
        shownSymbol_ = std::move(next);
    }
    statusSymbol_->setVisible(true);
}

QString WorkspacePaneView::title() const { return title_->text(); }

QString WorkspacePaneView::statusText() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

QString WorkspacePaneView::shownMessage() const
{
    return content_->currentWidget() == message_ ? message_->text() : QString();
}

void WorkspacePaneView::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The status symbol is drawn in the appearance's colour.
    if (event->type() == QEvent::PaletteChange)
        refreshStatus();
}

void WorkspacePaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = DesignTokens::color(SystemColor::quaternary, palette());
    fill.setAlphaF(fill.alphaF() * 0.5);
    painter.fillPath(card, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(card);
}

} // namespace dorvane::workspaces::ui
