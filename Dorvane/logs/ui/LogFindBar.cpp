/*
 * Shows the find controls of a log viewer and keeps them in step with the buffer's search state.
 * User actions go to the surface model, which changes the buffer; the buffer's changed signal then
 * leads back to refresh, which redraws the field, the count, the buttons and the eviction note.
 * The widget keeps no search state of its own. Both refresh and resizeEvent end in fitRow, because
 * the space the row needs depends on the count text as well as on the width of the bar.
 */
#include "Dorvane/logs/ui/LogFindBar.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/logs/LogSurfaceModel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;
using components::ui::SymbolButton;

namespace {

// The title is set as text even though the style may later hide it: fitRow reads that text to work
// out how wide the button would be with its title.
SymbolButton* barButton(const char* symbol, const QString& title, QWidget* parent)
{
    auto* button = new SymbolButton(symbol, components::SystemColor::primary, 14, parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

LogFindBar::LogFindBar(std::shared_ptr<LogSurfaceModel> surface, QWidget* parent)
    : QWidget(parent), surface_(std::move(surface))
{
    setAccessibleName(QStringLiteral("Find bar"));
    // The controls keep to one row at any width: the field gives way first, then the buttons drop
    // their titles (which stay their tooltips and accessible names). The note gets a row of its own.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    column->addLayout(row);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find in retained logs"));
    field_->setAccessibleName(QStringLiteral("Find in retained logs"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(120);
    field_->setMaximumWidth(280);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    previous_ = barButton("chevron.up", QStringLiteral("Previous match"), this);
    next_ = barButton("chevron.down", QStringLiteral("Next match"), this);
    count_ = new QLabel(this);
    count_->setFont(DesignTokens::caption());
    count_->setAccessibleName(QStringLiteral("Matching lines"));
    close_ = barButton("xmark", QStringLiteral("Close Find"), this);
    row->addWidget(field_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(count_);
    row->addStretch(0);
    row->addWidget(close_);
    evicted_ = new QLabel(
        QStringLiteral("The selected match left retained history. Next match continues from that position."), this);
    evicted_->setFont(DesignTokens::caption());
    evicted_->setWordWrap(true);
    column->addWidget(evicted_);

    // textEdited fires only for edits by the user, not for setText. With textChanged, the setText
    // in refresh would come back here as a new query.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { surface_->editFindQuery(text.toStdString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { surface_->stepMatch(false); });
    connect(previous_, &QToolButton::clicked, this, [this] { surface_->stepMatch(true); });
    connect(next_, &QToolButton::clicked, this, [this] { surface_->stepMatch(false); });
    connect(close_, &QToolButton::clicked, this, [this] { surface_->closeFind(); });
    connections_.emplace_back(surface_->buffer()->changed.connect([this] { refresh(); }));
    // The buffer may already hold a query and matches when the bar is created, so they are shown
    // without waiting for its next signal.
    refresh();
}

void LogFindBar::refresh()
{
    const auto& buffer = *surface_->buffer();
    const QString query = QString::fromStdString(buffer.query());
    // setText moves the cursor to the end, so calling it with equal text would disturb someone
    // typing in the middle of the query.
    if (field_->text() != query)
        field_->setText(query);
    const bool any = !buffer.matches().empty();
    previous_->setEnabled(any);
    next_->setEnabled(any);
    count_->setText(QStringLiteral("%1 matching lines").arg(static_cast<qlonglong>(buffer.matches().size())));
    evicted_->setVisible(buffer.selectedMatchEvicted());
    // A new count can be longer or shorter than the last, which changes the width the row needs
    // even though the bar was not resized.
    fitRow(width());
}

void LogFindBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRow(event->size().width());
}

void LogFindBar::fitRow(int width)
{
    // The row with titled buttons and a field of its smallest comfortable width; below it, symbols.
    auto titledWidth = [](QToolButton* button) {
        // Measures a throwaway button with the same font, icon and text but always in the titled
        // style. The real button may be showing only its symbol, and its own size hint would then
        // be too small to tell when the titles fit again.
        QToolButton probe;
        probe.setFont(button->font());
        probe.setIcon(button->icon());
        probe.setIconSize(button->iconSize());
        probe.setText(button->text());
        probe.setAutoRaise(button->autoRaise());
        probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return probe.sizeHint().width();
    };
    // The width is measured again only when the count text changes length: going from "9 matching
    // lines" to "10 matching lines" takes it from 16 to 17 characters. Other refreshes and resizes
    // use the stored value.
    if (titledRowWidth_ == 0 || count_->text().size() != countLength_) {
        countLength_ = static_cast<int>(count_->text().size());
        // Adds the left and right margins of 8 each, five gaps of 8, 180 for the field, the three
        // titled buttons and the count. With buttons of 330 in total and a count of 110 this is
        // 676, so a bar 676 wide shows titles and one 675 wide only symbols. A change to the
        // margins, the spacing or the number of controls in the constructor has to be repeated
        // here.
        titledRowWidth_ = 16 + 5 * 8 + 180 + titledWidth(previous_) + titledWidth(next_) + titledWidth(close_) +
                          count_->sizeHint().width();
    }
    const auto style = width >= titledRowWidth_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton* button : {previous_, next_, close_})
        if (button->toolButtonStyle() != style)
            button->setToolButtonStyle(style);
}

} // namespace dorvane::logs::ui
