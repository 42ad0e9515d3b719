#include "Dorvane/palette/ui/CommandPaletteView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/palette/ui/PaletteHintLine.h"
#include "Dorvane/palette/ui/PaletteResultListModel.h"
#include "Dorvane/palette/ui/PaletteRowDelegate.h"
#include "Dorvane/palette/ui/SearchListKeys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace dorvane::palette::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

QLabel* captionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(DesignTokens::caption());
    label->setWordWrap(true);
    return label;
}

// A banner's column: the text over its one button.
QWidget* notice(QLabel* text, QPushButton* button, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    text->setParent(box);
    layout->addWidget(text);
    button->setParent(box);
    layout->addWidget(button, 0, Qt::AlignLeft);
    return box;
}

} // namespace

CommandPaletteView::CommandPaletteView(std::unique_ptr<CommandPaletteModel> model, QWidget* parent)
    : QFrame(parent), model_(std::move(model))
{
    setAccessibleName("Command palette");
    setFixedWidth(cardWidth);
    DesignTokens::castOverlayShadow(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 16, 16, 16);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(new components::ui::SymbolView("magnifyingglass", SystemColor::secondary, 18, searchRow));
    search_ = new QLineEdit(searchRow);
    search_->setAccessibleName("Search");
    search_->setFrame(false);
    search_->setFont(DesignTokens::title3());
    search_->setPlaceholderText("Jump to kind, namespace, context, or object\u2026");
    // Only the field's fill is its own: its text follows the card's palette, light or dark.
    QPalette clear = search_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(clear);
    search_->setText(qs(model_->query()));
    search_->installEventFilter(this);
    searchLayout->addWidget(search_, 1);
    spinner_ = new QProgressBar(searchRow);
    spinner_->setAccessibleName("Searching objects");
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 6);
    spinner_->hide();
    searchLayout->addWidget(spinner_);
    layout->addWidget(searchRow);
    layout->addWidget(new components::ui::Divider(this));

    problemText_ = captionLabel(this);
    problemText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retry = new QPushButton("Retry");
    connect(retry, &QPushButton::clicked, this, [this] { model_->retrySearch(); });
    problem_ = notice(problemText_, retry, this);
    layout->addWidget(problem_);
    auto* partialText = captionLabel(this);
    partialText->setText("Searching only the first 500 objects. More objects may match.");
    auto* fullTable = new QPushButton("Open full table");
    connect(fullTable, &QPushButton::clicked, this, [this] { model_->openFullTable(); });
    partial_ = notice(partialText, fullTable, this);
    layout->addWidget(partial_);

    emptyLine_ = new QLabel(this);
    emptyLine_->setFont(DesignTokens::callout());
    emptyLine_->setAlignment(Qt::AlignCenter);
    emptyLine_->setContentsMargins(0, 24, 0, 24);
    emptyLine_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(emptyLine_);

    list_ = new QListView(this);
    list_->setAccessibleName("Results");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->viewport()->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    QPalette listFill = list_->palette();
    listFill.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(listFill);
    list_->viewport()->installEventFilter(this);
    rows_ = new PaletteResultListModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new PaletteRowDelegate(list_));
    layout->addWidget(list_);

    layout->addWidget(new components::ui::Divider(this));
    auto* hint = new PaletteHintLine(true, this);
    hint->setContentsMargins(0, 0, 0, 0);
    auto* hintRow = new QWidget(this);
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(16, 4, 16, 4);
    hintLayout->addWidget(hint);
    layout->addWidget(hintRow);

    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setQuery(text.toStdString()); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { model_->activateHighlighted(); });
    changed_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

CommandPaletteView::~CommandPaletteView()
{
    changed_.disconnect();
}

void CommandPaletteView::present()
{
    model_->present();
    presented_ = true;
    shownHighlight_ = model_->highlightedID();
    search_->setFocus(Qt::OtherFocusReason);
    search_->setCursorPosition(search_->text().size());
}

void CommandPaletteView::refresh()
{
    const auto entries = model_->results();
    const auto highlighted = model_->highlightedID();
    spinner_->setVisible(model_->isSearchingObjects());
    const auto* state = model_->currentSearchState();
    problem_->setVisible(state && state->isProblem());
    if (state && state->isProblem())
        problemText_->setText(qs(state->message));
    partial_->setVisible(state && state->isLoaded() && state->partial);
    emptyLine_->setVisible(entries.empty());
    emptyLine_->setText(qs(model_->emptyListText()));
    list_->setVisible(!entries.empty());
    rows_->show(entries, highlighted);

    int content = 8; // space after the last row
    for (int row = 0; row < rows_->rowCount(); ++row)
        content += list_->sizeHintForRow(row) + list_->spacing();
    list_->setFixedHeight(std::min(maximumListHeight, content));
    if (presented_ && highlighted && highlighted != shownHighlight_) {
        const int row = rows_->rowOf(*highlighted);
        if (row >= 0)
            list_->scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
    }
    if (presented_)
        shownHighlight_ = highlighted;
    adjustSize();
}

void CommandPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);
}

void CommandPaletteView::keyPressEvent(QKeyEvent* event)
{
    const auto move = [this](int offset) {
        search_->setFocus(); // the highlight moves for the field, which keeps the keys
        model_->moveSelection(offset);
    };
    if (!handleSearchListKey(*event, move, [this] { model_->close(); }))
        QFrame::keyPressEvent(event);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows move the highlight, never the caret.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        handleSearchListKey(*static_cast<QKeyEvent*>(event), [this](int offset) { model_->moveSelection(offset); },
                            [this] { model_->close(); }))
        return true;
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            hoverAt(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease: {
            auto* click = static_cast<QMouseEvent*>(event);
            if (click->button() != Qt::LeftButton)
                break;
            if (const auto* entry = rows_->entry(list_->indexAt(click->position().toPoint()).row())) {
                const auto result = entry->result; // activation may end this view
                model_->activate(result);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CommandPaletteView::hoverAt(QMouseEvent* event)
{
    const auto* entry = rows_->entry(list_->indexAt(event->position().toPoint()).row());
    if (!entry)
        return;
    const QPointF global = event->globalPosition();
    const std::string id = entry->id();
    model_->hover(CommandPaletteModel::PointerLocation{global.x(), global.y()}, id);
}

} // namespace dorvane::palette::ui
