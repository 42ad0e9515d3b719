/*
 * Lays out the log viewer and keeps its widgets in step with a shared LogSurfaceModel. Input goes
 * one way: buttons, menus and keys call the model. Display comes back through signals: refresh
 * redraws the controls, refreshStatus gathers the buffer's changes into one deferred update, and
 * row signals from the item model lead to scrolling. While following, the list is moved to its end
 * after a change; otherwise an anchor line is recorded on removal and scrolled back to. Controls
 * set from the model have their signals blocked, so that an update does not come back as a
 * command.
 */
#include "Dorvane/logs/ui/LogSurface.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogFindBar.h"
#include "Dorvane/logs/ui/LogFullLineDialog.h"
#include "Dorvane/logs/ui/LogLineDelegate.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"
#include "Dorvane/logs/ui/LogStatusStrip.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;
using components::ui::SymbolButton;
using components::ui::SymbolIcons;

namespace {

// In pixels, as the list scrolls per pixel: with a maximum of 1000, values from 976 up count as
// the bottom.
constexpr int nearBottomDistance = 24;

SymbolButton* toolbarButton(const char* symbol, const QString& title, QWidget* parent)
{
    auto* button = new SymbolButton(symbol, components::SystemColor::primary, 14, parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QString nativeKeys(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

QString standardSaveLocation(QWidget* parent, const QString& proposedName)
{
    // The platform dialog asks before it replaces an existing file.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Logs"), QDir::home().filePath(proposedName),
                                        QStringLiteral("Log files (*.log);;Plain text (*.txt)"));
}

} // namespace

// The order matters at the end: refresh reads the toolbar, banner, list, delegate and find bar, so
// it runs after they all exist. chooser_ starts as the platform dialog and is called by
// saveSnapshot.
LogSurface::LogSurface(std::shared_ptr<LogSurfaceModel> surface, QWidget* parent)
    : QWidget(parent), surface_(std::move(surface)), chooser_(standardSaveLocation)
{
    setAccessibleName(QStringLiteral("Pod logs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(new components::ui::Divider(this));

    previousBanner_ = new QWidget(this);
    previousBanner_->setAutoFillBackground(true);
    previousBanner_->setBackgroundRole(QPalette::AlternateBase);
    auto* bannerRow = new QHBoxLayout(previousBanner_);
    bannerRow->setContentsMargins(12, 4, 12, 4);
    bannerRow->setSpacing(4);
    bannerRow->addWidget(new components::ui::SymbolView("arrow.uturn.backward", components::SystemColor::secondary, 12, previousBanner_));
    auto* bannerText = new QLabel(QStringLiteral("Showing the previous container instance (before its last restart). A "
                                                 "stream error here usually means there was no prior instance."),
                                  previousBanner_);
    bannerText->setFont(DesignTokens::caption());
    bannerText->setWordWrap(true);
    bannerText->setAccessibleName(QStringLiteral("Previous instance notice"));
    bannerRow->addWidget(bannerText, 1);
    column->addWidget(previousBanner_);

    auto* failureContent = new QWidget();
    auto* failureRow = new QHBoxLayout(failureContent);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(8);
    saveFailureText_ = new QLabel(failureContent);
    saveFailureText_->setFont(DesignTokens::captionMono());
    saveFailureText_->setWordWrap(true);
    saveFailureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    saveFailureText_->setAccessibleName(QStringLiteral("Save failure"));
    retry_ = new QPushButton(QStringLiteral("Retry"), failureContent);
    retry_->setFlat(true);
    retry_->setFont(DesignTokens::caption());
    retry_->setAccessibleName(QStringLiteral("Retry"));
    failureRow->addWidget(saveFailureText_, 1);
    failureRow->addWidget(retry_);
    saveFailure_ = new components::ui::StatusBanner(components::StatusSeverity::warning, true, failureContent, this);
    // The holder carries the margins around the banner. refresh hides the holder and not the
    // banner, since the margins would otherwise stay as an empty strip; the property below is how
    // it finds it.
    auto* failureHolder = new QWidget(this);
    auto* failureMargins = new QVBoxLayout(failureHolder);
    failureMargins->setContentsMargins(8, 4, 8, 4);
    failureMargins->addWidget(saveFailure_);
    column->addWidget(failureHolder);
    connect(retry_, &QPushButton::clicked, this, [this] { surface_->exporter()->retry(); });
    saveFailure_->setProperty("holder", QVariant::fromValue(static_cast<QObject*>(failureHolder)));

    findBar_ = new LogFindBar(surface_, this);
    column->addWidget(findBar_);

    lines_ = new LogLineItemModel(surface_, this);
    list_ = new QListView(this);
    list_->setAccessibleName(QStringLiteral("Log lines"));
    list_->setModel(lines_);
    delegate_ = new LogLineDelegate(lines_, list_);
    list_->setItemDelegate(delegate_);
    // Rows differ in height once lines wrap or show a link, so the view has to ask sizeHint for
    // them one by one.
    list_->setUniformItemSizes(false);
    list_->setLayoutMode(QListView::SinglePass);
    // nearBottomDistance and anchorOffset_ are pixels and are combined with the bar's value, so it
    // must count pixels and not rows.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setFont(DesignTokens::calloutMono());
    list_->viewport()->installEventFilter(this);
    list_->verticalScrollBar()->installEventFilter(this);
    column->addWidget(list_, 1);
    connect(delegate_, &LogLineDelegate::showFullLine, this, &LogSurface::showFullLine);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = list_->indexAt(at).row();
        if (row < 0)
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Copy Line"), this, [this, row] { copyLine(row); });
        menu.addAction(QStringLiteral("Show Full Line"), this, [this, row] { showFullLine(row); });
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    // Removal is caught before it happens, while the view still has its old geometry; insertion at
    // the end moves nothing above it and needs no anchor.
    connect(lines_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { onRowsAboutToChange(); });
    connect(lines_, &QAbstractItemModel::rowsInserted, this, [this] { afterRowsChanged(); });
    connect(lines_, &QAbstractItemModel::rowsRemoved, this, [this] { afterRowsChanged(); });
    connect(lines_, &QAbstractItemModel::modelReset, this, [this] { afterRowsChanged(); });
    // This also fires for scrolling done by code; userScrolling_ tells the two apart.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { userScrolled(); });

    strip_ = new LogStatusStrip([this] { surface_->reloadLatestTail(); }, [this] { surface_->jumpToLatest(); }, this);
    column->addWidget(strip_);

    setFocusPolicy(Qt::StrongFocus);

    connections_.emplace_back(surface_->changed.connect([this] { refresh(); }));
    connections_.emplace_back(surface_->buffer()->changed.connect([this] { refreshStatus(); }));
    connections_.emplace_back(surface_->revealMatch.connect([this] { revealSelectedMatch(); }));
    connections_.emplace_back(surface_->revealLatest.connect([this] { scrollToLatest(); }));
    // The bar is shown before the focus call, because a hidden widget does not take the focus.
    connections_.emplace_back(surface_->focusFind.connect([this] {
        findBar_->setVisible(true);
        findBar_->field()->setFocus(Qt::ShortcutFocusReason);
        findBar_->field()->selectAll();
    }));
    refresh();
}

// Disconnecting first keeps a signal from reaching the handlers while the members and child
// widgets are being destroyed.
LogSurface::~LogSurface() { connections_.clear(); }

std::string LogSurface::focusFilterTitle() const { return "Find"; }

void LogSurface::runFocusFilter() { surface_->startFind(); }

// Returns the action without running it, and an empty function for a key the viewer leaves alone.
// event needs only the answer, keyPressEvent also runs it, so one table serves both.
std::function<void()> LogSurface::keyAction(const QKeyEvent& key)
{
    // Control with F, G or J, whatever else is held; Shift turns G backward.
    if (!(key.modifiers() & Qt::ControlModifier))
        return {};
    switch (key.key()) {
    case Qt::Key_F:
        return [this] { surface_->startFind(); };
    case Qt::Key_G: {
        // Shift is read now and captured, since the returned function holds no reference to the
        // key event.
        const bool backward = key.modifiers() & Qt::ShiftModifier;
        return [this, backward] { surface_->stepMatch(backward); };
    }
    case Qt::Key_J:
        return [this] { surface_->jumpToLatest(); };
    default:
        return {};
    }
}

bool LogSurface::event(QEvent* event)
{
    // The viewer's own keys win over the window's shortcuts (the menus' Ctrl+F among them) while
    // the focus is inside it; the key press then comes up from the focused control.
    if (event->type() == QEvent::ShortcutOverride && keyAction(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as a normal press; the action runs
        // there, once, and not here.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LogSurface::keyPressEvent(QKeyEvent* event)
{
    if (auto action = keyAction(*event)) {
        action();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* LogSurface::buildToolbar()
{
    auto* row = new QWidget(this);
    row->setAccessibleName(QStringLiteral("Log controls"));
    auto* flow = new components::ui::FlowLayout(8, row);
    flow->setContentsMargins(12, 4, 12, 4);

    picker_ = new QComboBox(row);
    picker_->setAccessibleName(QStringLiteral("Container"));
    picker_->setToolTip(QStringLiteral("Container"));
    picker_->setMaximumWidth(280);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from a user's choice and not from setCurrentIndex, so rebuildPicker does not
    // set the container.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        surface_->setContainer(picker_->itemData(index).toString().toStdString());
    });
    flow->addWidget(picker_);

    since_ = toolbarButton("clock.arrow.circlepath", QStringLiteral("Since"), row);
    since_->setAccessibleName(QStringLiteral("Since"));
    since_->setToolTip(QStringLiteral("Only show logs newer than the selected window"));
    since_->setPopupMode(QToolButton::InstantPopup);
    sinceMenu_ = new QMenu(since_);
    for (auto window : LogSurfaceModel::sinceWindows()) {
        auto* action = sinceMenu_->addAction(QString::fromStdString(LogSurfaceModel::sinceTitle(window)));
        // refresh compares this value with since() to put the check mark on the current window.
        action->setData(static_cast<qlonglong>(window));
        connect(action, &QAction::triggered, this, [this, window] { surface_->setSince(window); });
    }
    since_->setMenu(sinceMenu_);
    flow->addWidget(since_);

    pause_ = toolbarButton("pause.fill", QStringLiteral("Pause"), row);
    pause_->setCheckable(true);
    // toggled also fires for setChecked from code, which is why refresh blocks the button's
    // signals.
    connect(pause_, &QToolButton::toggled, this, [this](bool on) { surface_->setPaused(on); });
    flow->addWidget(pause_);

    follow_ = toolbarButton("arrow.down.to.line", QStringLiteral("Follow"), row);
    follow_->setCheckable(true);
    follow_->setToolTip(QStringLiteral("Scroll to new lines automatically"));
    // on is the state after the click. Switching on goes through jumpToLatest, the same call as
    // Ctrl+J and the strip's link.
    connect(follow_, &QToolButton::clicked, this, [this](bool on) {
        if (on)
            surface_->jumpToLatest();
        else
            surface_->stopFollowing();
    });
    flow->addWidget(follow_);

    auto* find = toolbarButton("magnifyingglass", QStringLiteral("Find"), row);
    find->setToolTip(QStringLiteral("Find in retained logs (%1); next match %2, previous match %3")
                         .arg(nativeKeys(Qt::CTRL | Qt::Key_F), nativeKeys(Qt::CTRL | Qt::Key_G),
                              nativeKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_G)));
    connect(find, &QToolButton::clicked, this, [this] { surface_->startFind(); });
    flow->addWidget(find);

    options_ = toolbarButton("ellipsis.circle", QStringLiteral("Log options"), row);
    options_->setPopupMode(QToolButton::InstantPopup);
    optionsMenu_ = new QMenu(options_);
    optionsMenu_->setToolTipsVisible(true);
    // The object names given to the returned actions are keys: refresh finds an action by its
    // name, so a renamed one would no longer be updated.
    auto toggle = [this](const char* symbol, const QString& title, const QString& help, auto set) {
        auto* action = optionsMenu_->addAction(SymbolIcons::icon(symbol), title);
        action->setCheckable(true);
        action->setToolTip(help.isEmpty() ? title : help);
        connect(action, &QAction::toggled, this, set);
        return action;
    };
    toggle("arrow.uturn.backward", QStringLiteral("Previous instance"), {},
           [this](bool on) { surface_->setPrevious(on); })->setObjectName(QStringLiteral("previous"));
    toggle("clock", QStringLiteral("Timestamps"), {}, [this](bool on) { surface_->setTimestamps(on); })
        ->setObjectName(QStringLiteral("timestamps"));
    toggle("text.justify.leading", QStringLiteral("Wrap"), QStringLiteral("Wrap long lines"),
           [this](bool on) { surface_->setWrap(on); })->setObjectName(QStringLiteral("wrap"));
    toggle("paintbrush", QStringLiteral("Highlight"), QStringLiteral("Color ERROR/WARN/FATAL lines"),
           [this](bool on) { surface_->setHighlight(on); })->setObjectName(QStringLiteral("highlight"));
    optionsMenu_->addSeparator();
    auto* save = optionsMenu_->addAction(SymbolIcons::icon("square.and.arrow.down"), QStringLiteral("Save"), this,
                                         [this] { saveSnapshot(); });
    save->setToolTip(QStringLiteral("Save a snapshot of the retained logs"));
    save->setObjectName(QStringLiteral("save"));
    optionsMenu_->addAction(SymbolIcons::icon("doc.on.doc"), QStringLiteral("Copy Retained Logs"), this,
                            [this] { copyRetainedLogs(); })
        ->setObjectName(QStringLiteral("copy"));
    optionsMenu_->addAction(SymbolIcons::icon("arrow.clockwise"), QStringLiteral("Reload Latest Tail"), this,
                            [this] { surface_->reloadLatestTail(); });
    auto* clear = optionsMenu_->addAction(SymbolIcons::icon("trash"), QStringLiteral("Clear"), this,
                                          [this] { surface_->clearBuffer(); });
    clear->setToolTip(QStringLiteral("Clear the buffer"));
    connect(optionsMenu_, &QMenu::aboutToShow, this, [this] { refresh(); });
    options_->setMenu(optionsMenu_);
    flow->addWidget(options_);
    return row;
}

void LogSurface::rebuildPicker()
{
    // clear and addItem move the current index, so the box's signals are held back until the final
    // index is set.
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    for (const auto& entry : surface_->pickerEntries()) {
        picker_->addItem(QString::fromStdString(entry.title), QString::fromStdString(entry.value));
        if (entry.dividerAfter)
            picker_->insertSeparator(picker_->count());
    }
    // findData gives -1 for a container that is not among the entries, which leaves the box with
    // no selection.
    picker_->setCurrentIndex(picker_->findData(QString::fromStdString(surface_->container())));
}

void LogSurface::refresh()
{
    rebuildPicker();
    since_->setText(QString::fromStdString(surface_->sinceLabel()));
    for (auto* action : sinceMenu_->actions()) {
        const bool current = action->data().toLongLong() == static_cast<qlonglong>(surface_->since());
        action->setIcon(current ? SymbolIcons::icon("checkmark") : QIcon());
    }
    {
        // Without the blocker, setChecked would call setPaused again from inside an update of the
        // same state.
        const QSignalBlocker blocker(pause_);
        pause_->setChecked(surface_->paused());
    }
    pause_->setText(QString::fromStdString(surface_->pauseTitle()));
    pause_->setAccessibleName(pause_->text());
    pause_->setSymbol(surface_->pauseSymbol());
    pause_->setToolTip(QString::fromStdString(surface_->pauseHelp()));
    pause_->setEnabled(surface_->pauseEnabled());
    options_->setText(QString::fromStdString(surface_->optionsTitle()));
    for (auto* action : optionsMenu_->actions()) {
        const QSignalBlocker blocker(action);
        const QString name = action->objectName();
        if (name == QLatin1String("previous"))
            action->setChecked(surface_->previous());
        else if (name == QLatin1String("timestamps"))
            action->setChecked(surface_->timestamps());
        else if (name == QLatin1String("wrap"))
            action->setChecked(surface_->wrap());
        else if (name == QLatin1String("highlight"))
            action->setChecked(surface_->highlight());
        else if (name == QLatin1String("save"))
            action->setEnabled(surface_->canExport());
        else if (name == QLatin1String("copy"))
            action->setEnabled(surface_->canCopy());
    }
    previousBanner_->setVisible(surface_->previous());
    const auto failure = surface_->saveFailureText();
    qobject_cast<QWidget*>(saveFailure_->property("holder").value<QObject*>())->setVisible(failure.has_value());
    if (failure)
        saveFailureText_->setText(QString::fromStdString(*failure));
    retry_->setEnabled(!surface_->exporter()->saving());
    findBar_->setVisible(surface_->finding());

    // The list's own wordWrap doubles as the mode last applied, so unrelated changes cost no
    // layout. The delegate gets the mode first, because the layout that setWordWrap causes calls
    // its sizeHint.
    if (list_->wordWrap() != surface_->wrap()) {
        delegate_->setWrap(surface_->wrap());
        list_->setHorizontalScrollBarPolicy(surface_->wrap() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        list_->setWordWrap(surface_->wrap()); // lays the rows out again
    }
    delegate_->setHighlight(surface_->highlight());
    list_->viewport()->update();
    // A line given to the model's showFullLine opens here. fullLine_ stays set while the dialog is
    // open, so later refreshes do not open a second one.
    if (surface_->inspecting() && !fullLine_)
        openFullLine();
    refreshStatus();
}

void LogSurface::refreshStatus()
{
    // Many changes come in one turn of the loop (a batch, its counters, its states): draw them once.
    if (statusPending_)
        return;
    // If three signals come before the loop turns, the first posts the timer and the other two
    // return above.
    statusPending_ = true;
    // this as the context drops the call if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the drawing, so a change made during it posts a new update.
        statusPending_ = false;
        strip_->setStatus(surface_->readingStatus());
        const QSignalBlocker blocker(follow_);
        follow_->setChecked(surface_->buffer()->following());
        delegate_->setSelectedId(surface_->buffer()->selectedMatch());
        list_->viewport()->update();
        // The buffer's changed signal runs this method and not refresh, so Save and Copy are set
        // here too when lines come or go.
        for (auto* action : optionsMenu_->actions()) {
            if (action->objectName() == QLatin1String("save"))
                action->setEnabled(surface_->canExport());
            else if (action->objectName() == QLatin1String("copy"))
                action->setEnabled(surface_->canCopy());
        }
    });
}

// A list short enough to fit has a maximum of 0 and counts as at the bottom.
bool LogSurface::nearBottom() const
{
    const auto* bar = list_->verticalScrollBar();
    return bar->value() >= bar->maximum() - nearBottomDistance;
}

// Stops following when a user's scroll leaves the bottom. The flag is spent on one value change,
// so a later scroll made by scrollToLatest is not taken for the user's.
void LogSurface::userScrolled()
{
    if (userScrolling_ && !nearBottom() && surface_->buffer()->following())
        surface_->stopFollowing();
    userScrolling_ = false;
}

bool LogSurface::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel turn or a grab of the scroll bar is the user reading: following stops when it moves
    // the list away from the bottom.
    if (event->type() == QEvent::Wheel || (watched == list_->verticalScrollBar() && event->type() == QEvent::MouseButtonPress))
        userScrolling_ = true;
    // Turning the wheel up stops following at once, even within nearBottomDistance, where
    // userScrolled would keep it. A maximum of 0 means there is nothing to scroll, so the turn is
    // ignored here.
    if (event->type() == QEvent::Wheel && static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 &&
        list_->verticalScrollBar()->maximum() > 0)
        surface_->stopFollowing();
    // The event is only watched: the base returns false, so the list still scrolls.
    return QWidget::eventFilter(watched, event);
}

void LogSurface::onRowsAboutToChange()
{
    if (surface_->buffer()->following())
        return;
    // A point just inside the top left corner. With no row there, lineAt gets -1 and returns null,
    // and no anchor is set.
    const QModelIndex top = list_->indexAt(QPoint(4, 1));
    if (const auto* line = lines_->lineAt(top.row())) {
        anchorId_ = line->id;
        // Relative to the viewport: a top row with 5 pixels scrolled out of view gives -5.
        anchorOffset_ = list_->visualRect(top).top();
    }
}

void LogSurface::afterRowsChanged()
{
    // After the view's own delayed layout, which was posted before this.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer runs, not when the rows changed, so a jump or stop in between
        // counts.
        if (surface_->buffer()->following()) {
            scrollToLatest();
        } else if (anchorId_) {
            // Rows have shifted, so the line is looked up by id. If it was evicted, rowOf gives -1
            // and the position is left to the view.
            const int row = lines_->rowOf(*anchorId_);
            if (row >= 0) {
                const QModelIndex index = lines_->index(row);
                list_->scrollTo(index, QAbstractItemView::PositionAtTop);
                auto* bar = list_->verticalScrollBar();
                // scrollTo puts the row's top at 0; with an offset of -5 the value grows by 5 and
                // the row is cut at the same place again.
                bar->setValue(bar->value() - anchorOffset_);
            }
        }
        // One anchor serves one batch. When a removal and an insertion both post this call, the
        // first restores the position and the second finds no anchor.
        anchorId_.reset();
    });
}

void LogSurface::scrollToLatest()
{
    if (lines_->rowCount() > 0)
        list_->scrollToBottom();
}

void LogSurface::revealSelectedMatch()
{
    delegate_->setSelectedId(surface_->buffer()->selectedMatch());
    list_->viewport()->update();
    if (const auto id = surface_->buffer()->selectedMatch()) {
        const int row = lines_->rowOf(*id);
        if (row >= 0)
            list_->scrollTo(lines_->index(row), QAbstractItemView::PositionAtCenter);
    }
}

void LogSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    delegate_->setWidth(list_->viewport()->width());
    surface_->setVisible(true);
}

void LogSurface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    surface_->setVisible(false);
}

void LogSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    delegate_->setWidth(list_->viewport()->width());
    // The view cannot tell that the delegate's width changed. Setting the same wrap value again
    // does nothing, so it is switched off and on to force a layout; it must end as true to match
    // what refresh compares.
    if (surface_->wrap()) {
        list_->setWordWrap(false);
        list_->setWordWrap(true);
    }
}

void LogSurface::saveSnapshot()
{
    if (surface_->retainedLines().empty())
        return;
    // Frozen before the dialog opens: lines that arrive meanwhile are not in the file.
    auto snapshot = surface_->retainedSnapshot();
    const QString proposed = QString::fromStdString(surface_->exportFileName(std::chrono::system_clock::now()));
    const QString location = chooser_(this, proposed);
    if (location.isEmpty())
        return;
    surface_->exporter()->save(std::move(snapshot), location.toStdString());
}

void LogSurface::copyRetainedLogs()
{
    QApplication::clipboard()->setText(QString::fromStdString(surface_->retainedSnapshot().text));
}

void LogSurface::copyLine(int row)
{
    // The text goes through LogExportSnapshot, as in the dialog's copy, so both put the same form
    // on the clipboard. A row that is gone gives null and copies nothing.
    if (const auto* line = lines_->lineAt(row))
        QApplication::clipboard()->setText(
            QString::fromStdString(LogExportSnapshot(std::vector<BufferedLogLine>{*line}).text));
}

// Only tells the model. The dialog opens from refresh once inspecting() holds the line, so the
// model stays the one record of what is open.
void LogSurface::showFullLine(int row)
{
    if (const auto* line = lines_->lineAt(row))
        surface_->showFullLine(*line);
}

void LogSurface::openFullLine()
{
    // inspecting() must hold a line, which refresh checks. The copy taken here is captured by the
    // callback, so copying works after the buffer has evicted the line.
    const auto line = *surface_->inspecting();
    fullLine_ = new LogFullLineDialog(QString::fromStdString(line.text), [this, line] {
        QApplication::clipboard()->setText(QString::fromStdString(LogExportSnapshot(std::vector{line}).text));
    }, this);
    fullLine_->setAttribute(Qt::WA_DeleteOnClose);
    connect(fullLine_, &QDialog::finished, this, [this] {
        // Cleared in finished, which comes for both Close and Escape. If it stayed set, refresh
        // would open no further line.
        fullLine_ = nullptr;
        surface_->closeFullLine();
    });
    fullLine_->open();
}

} // namespace dorvane::logs::ui
