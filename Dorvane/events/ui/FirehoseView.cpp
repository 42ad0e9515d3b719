/*
 * Builds the pane's filter bar and its three stacked pages, then keeps them in step with the
 * model. A control writes its change to the model, and the model's signals lead back to the show
 * functions, which redraw from what the model then holds. Rows reach the tree through showRows
 * while the pane is visible; while it is hidden a flag is left for showEvent. showState picks the
 * page from the row count that showRows stored, so showRows calls it last. Apart from the display,
 * followClient hands the model's stream loop to a keyed task.
 */
#include "Dorvane/events/ui/FirehoseView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/FirehosePaneContent.h"
#include "Dorvane/events/FirehoseRowText.h"
#include "Dorvane/events/ui/FirehoseChoiceMenu.h"
#include "Dorvane/events/ui/FirehoseListItems.h"
#include "Dorvane/events/ui/FirehoseRowDelegate.h"
#include "Dorvane/session/ClusterSession.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
#include <string_view>

namespace dorvane::events::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

kube::Timestamp currentTime()
{
    // The system clock's own tick differs between standard libraries, 100 ns on Windows for one;
    // the cast gives the ages a fixed nanosecond resolution everywhere.
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::vector<FirehoseChoiceMenu::Choice> asChoices(const std::vector<std::string>& values)
{
    // The value serves as both halves of a choice, what the filter stores and what the menu lists,
    // unlike the presets, whose raw value and title differ.
    std::vector<FirehoseChoiceMenu::Choice> choices;
    for (const auto& value : values)
        choices.push_back({value, value});
    return choices;
}

QProgressBar* busyIndicator(QWidget* parent, int width)
{
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 puts a QProgressBar in its busy state, moving without a known end.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setAccessibleName("Loading");
    return bar;
}

} // namespace

FirehoseView::FirehoseView(std::shared_ptr<FirehoseModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Live Events");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    buildFilterBar(bar);
    layout->addWidget(bar);
    layout->addWidget(new components::ui::Divider(this));

    content_ = new QStackedWidget(this);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);
    spinnerPage_ = new QWidget(content_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(busyIndicator(spinnerPage_, 160), 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    content_->addWidget(spinnerPage_);
    // The tree takes both the flat and the grouped list. Branches can't be folded by the user, so
    // showRows has to open the groups itself.
    list_ = new QTreeView(content_);
    list_->setAccessibleName("Events");
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each publication re-selects the selected event; that must not scroll the list to it.
    list_->setAutoScroll(false);
    items_ = new FirehoseListItems(
        [](const FirehoseEvent& event) { return qs(FirehoseRowText::accessibilityText(event, currentTime())); }, this);
    // The model has to be set before the selection model is used below: setModel gives the view a
    // new selection model, and a connection made earlier would stay on the old one.
    list_->setModel(items_);
    // The view doesn't take ownership of its delegate, so the list is also made its parent. It
    // measures ages with the same clock as the accessible texts above.
    list_->setItemDelegate(new FirehoseRowDelegate(*model_, currentTime, list_));
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        // selectShown moves the current row to match the model; without this check that move would
        // be written back to the model as if it were a choice.
        if (selecting_)
            return;
        // An index that yields no event leaves the model's selection as it was.
        if (const auto event = items_->eventAt(index))
            model_->setSelectedID(event->id());
    });
    content_->addWidget(list_);
    layout->addWidget(content_, 1);

    // The ages move on by themselves, paused or not.
    auto* ages = new QTimer(this);
    ages->setInterval(5000);
    // Only a repaint is asked for: the delegate reads the clock as it paints, so no row data
    // changes and no layout is redone. With the viewport as context, the connection ends with it.
    connect(ages, &QTimer::timeout, list_->viewport(), [this] { list_->viewport()->update(); });
    ages->start();

    // Connected once all the widgets exist, since the slots use them unchecked. The connections
    // are scoped and drop with the vector that holds them.
    connections_.emplace_back(model_->stateChanged.connect([this] { showState(); }));
    connections_.emplace_back(model_->rowsChanged.connect([this] { showRows(); }));
    // The filters decide both what the controls show and which rows are visible, so both are
    // brought up to date.
    connections_.emplace_back(model_->filtersChanged.connect([this] {
        showFilters();
        showRows();
    }));
    connections_.emplace_back(model_->pausedChanged.connect([this] { showPaused(); }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { selectShown(); }));
    if (const auto& session = model_->session())
        connections_.emplace_back(session->dynamicClientChanged.connect([this] { followClient(); }));
    // Nothing has been signalled yet, so the first state is pulled by hand. The pane isn't visible
    // here, so showRows only marks the rows as pending; the stream starts all the same and doesn't
    // wait for the pane to be shown.
    showFilters();
    showPaused();
    showRows();
    followClient();
}

// Members go in reverse order before QWidget deletes the children: first the stream task, then the
// model's connections, so no model signal reaches a view whose widgets are being deleted.
FirehoseView::~FirehoseView() = default;

void FirehoseView::buildFilterBar(QWidget* bar)
{
    auto* flow = new components::ui::FlowLayout(12, bar);
    flow->setContentsMargins(16, 8, 16, 8);

    auto* types = new QWidget(bar);
    auto* typesLayout = new QHBoxLayout(types);
    typesLayout->setContentsMargins(0, 0, 0, 0);
    typesLayout->setSpacing(0);
    typeButtons_ = new QButtonGroup(types);
    for (const auto filter : allTypeFilters) {
        auto* button = new QToolButton(types);
        button->setText(qs(std::string(rawValue(filter))));
        button->setCheckable(true);
        button->setAccessibleName(button->text());
        button->setToolTip("Show every event or only warnings");
        // The enum's value is the button's id: the click handler casts it back, and showFilters
        // finds the button to check by it.
        typeButtons_->addButton(button, int(filter));
        typesLayout->addWidget(button);
    }
    typeButtons_->setExclusive(true);
    // idClicked comes from a user's click and not from setChecked, so showFilters can check a
    // button without setting the filters again.
    connect(typeButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        // The handlers of this bar copy the whole filter set, change one field and set it back, so
        // the other filters stay as they are.
        auto filters = model_->filters();
        filters.typeFilter = TypeFilter(id);
        model_->setFilters(filters);
    });
    flow->addWidget(types);

    // One builder for the three value menus, told apart by the field they set and the function
    // that lists their choices. The inner callbacks outlive this call, so they capture both by
    // value.
    auto valueMenu = [&](const QString& title, std::optional<std::string> FirehoseFilters::*field,
                         std::vector<std::string> (*choices)(const std::vector<FirehoseEventPtr>&)) {
        // The choices are computed when the menu asks, from all the model's rows and not the
        // visible ones, so choosing one kind doesn't remove the other kinds from the list.
        auto* menu = new FirehoseChoiceMenu(
            title, "All", [this, choices] { return asChoices(choices(model_->rows())); },
            [this, field](std::optional<std::string> value) {
                auto filters = model_->filters();
                filters.*field = std::move(value);
                model_->setFilters(filters);
            },
            bar);
        menu->setToolTip("Filter by " + title.toLower() + " \u2014 the choices are what the stream has seen");
        flow->addWidget(menu);
        return menu;
    };
    kindMenu_ = valueMenu("Kind", &FirehoseFilters::kindFilter, &kindChoices);
    namespaceMenu_ = valueMenu("Namespace", &FirehoseFilters::namespaceFilter, &namespaceChoices);
    reasonMenu_ = valueMenu("Reason", &FirehoseFilters::reasonFilter, &reasonChoices);

    presetMenu_ = new FirehoseChoiceMenu(
        "Presets", "None",
        [] {
            std::vector<FirehoseChoiceMenu::Choice> presets;
            for (const auto preset : allPresets)
                presets.push_back({std::string(rawValue(preset)), std::string(title(preset))});
            return presets;
        },
        [this](std::optional<std::string> value) {
            auto filters = model_->filters();
            // Cleared first, so that an empty value, which equals no preset's raw value, leaves no
            // preset set.
            filters.preset = std::nullopt;
            for (const auto preset : allPresets)
                if (value == rawValue(preset))
                    filters.preset = preset;
            model_->setFilters(filters);
        },
        bar);
    presetMenu_->setSymbol("line.3.horizontal.decrease.circle");
    flow->addWidget(presetMenu_);

    search_ = new QLineEdit(bar);
    search_->setPlaceholderText("Filter events");
    search_->setAccessibleName("Filter events");
    search_->setFrame(false);
    search_->setFont(DesignTokens::callout());
    searchSymbol_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    search_->setFixedWidth(200);
    // textEdited reports typing only, so the setText in showFilters doesn't come back here as a
    // new search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto filters = model_->filters();
        filters.searchText = text.toStdString();
        model_->setFilters(filters);
    });
    flow->addWidget(search_);

    clearFilters_ = new QPushButton("Clear filters", bar);
    clearFilters_->setAccessibleName("Clear filters");
    connect(clearFilters_, &QPushButton::clicked, this, [this] { model_->clearFilters(); });
    flow->addWidget(clearFilters_);

    auto* status = new QWidget(bar);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    statusSpinner_ = busyIndicator(status, 24);
    statusSpinner_->setFixedHeight(8);
    statusLayout->addWidget(statusSpinner_);
    status_ = new components::ui::TokenLabel(QString(), DesignTokens::caption2(), SystemColor::tertiary, status);
    status_->setAccessibleName("Stream status");
    statusLayout->addWidget(status_);
    flow->addWidget(status);

    group_ = new QToolButton(bar);
    group_->setText("Group by object");
    group_->setAccessibleName("Group by object");
    group_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    group_->setCheckable(true);
    group_->setToolTip("Group events by the object they describe");
    // Unlike a click signal, toggled also fires when showFilters changes the check in code; it
    // then passes on the value the model already has.
    connect(group_, &QToolButton::toggled, this, [this](bool on) { model_->setGrouped(on); });
    flow->addWidget(group_);

    pause_ = new QToolButton(bar);
    pause_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button isn't checkable and keeps no state of its own: its text and glyph change when
    // pausedChanged leads to showPaused.
    connect(pause_, &QToolButton::clicked, this, [this] { model_->setPaused(!model_->paused()); });
    flow->addWidget(pause_);
}

QLabel* FirehoseView::statusLabel() const { return status_; }

void FirehoseView::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    search_->selectAll();
}

void FirehoseView::followClient()
{
    const std::string key = model_->streamTaskID();
    // An unchanged key leaves the running loop alone. The check comes before the loop is made, so
    // no coroutine is created just to be dropped.
    if (!stream_.changes(key))
        return;
    const auto& session = model_->session();
    std::optional<boost::asio::awaitable<void>> loop;
    // Without a session or a client the loop stays empty, and the restart below is given nothing
    // to run.
    if (session && session->dynamicClient())
        loop.emplace(model_->run(*session->dynamicClient(), retryDelay));
    stream_.restart(key, std::move(loop), "event stream");
}

void FirehoseView::showState()
{
    // Qualified because the member function statusLabel hides the free one here.
    const auto label = events::statusLabel(model_->state(), model_->rows().size(), model_->paused(),
                                           model_->pendingWhilePaused());
    status_->setText(qs(label.text));
    statusSpinner_->setVisible(label.spinner);
    // Takes two counts: the rows the model holds and those last put in the list, for example 500
    // held with 12 passing the filters. While the pane is hidden the second keeps its earlier
    // value.
    switch (contentKind(model_->state(), model_->rows().size(), shownCount_, model_->grouped())) {
    case FirehoseContentKind::denied: {
        const auto denied = deniedState(model_->state().message);
        placeholder_->setContent({qs(denied.title), qs(denied.symbol), qs(denied.description), true});
        content_->setCurrentWidget(placeholder_);
        break;
    }
    case FirehoseContentKind::spinner:
        content_->setCurrentWidget(spinnerPage_);
        break;
    case FirehoseContentKind::emptyState: {
        const auto empty = emptyState(model_->filters(), model_->rows().size());
        components::ui::EmptyState::Content shown{qs(empty.title), qs(empty.symbol), qs(empty.description)};
        if (empty.offersClearFilters) {
            shown.actionTitle = "Clear filters";
            // A weak pointer, so that the placeholder's button doesn't keep the model alive; once
            // the model is gone the click does nothing.
            shown.action = [model = std::weak_ptr<FirehoseModel>(model_)] {
                if (auto m = model.lock())
                    m->clearFilters();
            };
        }
        placeholder_->setContent(std::move(shown));
        content_->setCurrentWidget(placeholder_);
        break;
    }
    case FirehoseContentKind::flatList:
    case FirehoseContentKind::groupedList:
        content_->setCurrentWidget(list_);
        break;
    }
}

void FirehoseView::showRows()
{
    // A hidden pane takes its rows when it is shown again: a storm's publications would otherwise
    // lay out and keep a list no one sees.
    if (!isVisible()) {
        rowsPending_ = true;
        showState(); // the status stays current, so that the pane shows up laid out
        return;
    }
    rowsPending_ = false;
    auto visible = model_->visibleRows();
    const bool grouped = model_->grouped();
    // Rows of one height spare the list asking every row for its height at each change of its rows,
    // most of its layout time under a storm; the headers of groups are of another height.
    const bool uniform = !grouped && FirehoseRowDelegate::shareOneHeight(visible);
    const bool heightsChange = uniform != list_->uniformRowHeights();
    // Set before the new rows arrive, so that they are measured under the right rule. A leftover
    // true would give a group's header and its events one height.
    list_->setUniformRowHeights(uniform);
    // Counted before the rows are moved away below, and needed by showState at the end.
    shownCount_ = visible.size();
    items_->setRows(std::move(visible), grouped);
    // Changing the flag doesn't lay the list out again by itself, so a change of rule needs a full
    // layout.
    if (heightsChange)
        list_->doItemsLayout();
    // Groups start out closed in a tree view, which would hide their events.
    if (grouped)
        list_->expandAll();
    selectShown();
    showState();
}

void FirehoseView::showFilters()
{
    const auto& filters = model_->filters();
    // The group is exclusive, so checking this button unchecks the one before.
    typeButtons_->button(int(filters.typeFilter))->setChecked(true);
    kindMenu_->showChosen(filters.kindFilter);
    namespaceMenu_->showChosen(filters.namespaceFilter);
    reasonMenu_->showChosen(filters.reasonFilter);
    presetMenu_->showChosen(filters.preset ? std::optional<std::string>(std::string(title(*filters.preset)))
                                           : std::nullopt,
                            true);
    presetMenu_->setToolTip(filters.preset ? "Preset active: " + qs(std::string(title(*filters.preset)))
                                           : QString("Curated event filters"));
    // While the user types, the texts already match and the field is left alone; setting it again
    // would send the cursor to the end in the middle of an edit.
    if (search_->text().toStdString() != filters.searchText)
        search_->setText(qs(filters.searchText));
    clearFilters_->setVisible(filters.hasActiveFilters());
    group_->setChecked(model_->grouped());
}

void FirehoseView::showPaused()
{
    const bool paused = model_->paused();
    pause_->setText(paused ? "Resume" : "Pause");
    pause_->setAccessibleName(pause_->text());
    pause_->setToolTip(paused ? "Resume the live view \u2014 the stream kept buffering underneath"
                              : "Freeze the view while the stream keeps buffering");
    // The pause button's glyph depends on the state too. Through the constructor's call this also
    // gives the group button and the search field their first icons.
    showSymbols();
    showState();
}

// The theme's glyphs are dark: each is drawn in its button's text colour, so that it reads in dark
// mode too, and again at every change of palette.
void FirehoseView::showSymbols()
{
    // The pane's own palette: the buttons inherit it, and get theirs only after the pane has heard.
    const auto tinted = [this](std::string_view symbol, QPalette::ColorRole role, int size) {
        return QIcon(components::ui::SymbolIcons::tintedPixmap(symbol, size, palette().color(role), devicePixelRatioF()));
    };
    group_->setIcon(tinted("square.stack.3d.up", QPalette::ButtonText, group_->iconSize().height()));
    pause_->setIcon(tinted(model_->paused() ? "play.fill" : "pause.fill", QPalette::ButtonText, pause_->iconSize().height()));
    searchSymbol_->setIcon(tinted("magnifyingglass", QPalette::PlaceholderText, 16));
}

void FirehoseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pane already counts as visible when this event arrives, so showRows goes through to the
    // list and clears the flag.
    if (rowsPending_)
        showRows();
}

void FirehoseView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showSymbols();
}

void FirehoseView::selectShown()
{
    selecting_ = true;
    const auto& id = model_->selectedID();
    // A selected event that isn't among the shown rows gives an invalid index. The list's
    // selection is then cleared but the model keeps the id, so the row is selected again once it
    // is back.
    const auto index = id ? items_->indexOf(*id) : QModelIndex();
    if (index.isValid())
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        list_->selectionModel()->clearSelection();
    selecting_ = false;
}

} // namespace dorvane::events::ui
