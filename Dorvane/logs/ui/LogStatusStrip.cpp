/*
 * Builds the strip's fixed parts once, then shows, hides and refills them. setStatus copies a
 * LogReadingStatus and asks it for its texts; an absent optional hides the matching part. The
 * detail rows are the exception: they are deleted and made anew on each call. Both actions leave
 * through the two callbacks, so the strip changes no log state itself. The constructor ends with
 * setStatus on the default status, so the parts agree before the first real one comes.
 */
#include "Dorvane/logs/ui/LogStatusStrip.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/SymbolView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;
using components::ui::FlowLayout;

namespace {

// Word wrap is on by default; the single-line labels in the flow rows switch it off.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(DesignTokens::caption());
    label->setWordWrap(true);
    return label;
}

QPushButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(DesignTokens::caption());
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    return button;
}

// The colour is resolved once against the label's palette at this moment and set on this label.
void setOrange(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::color(components::SystemColor::orange, label->palette()));
    label->setPalette(palette);
}

} // namespace

// Both callbacks must hold a callable: the click handlers call them without a check, and an empty
// std::function throws.
LogStatusStrip::LogStatusStrip(std::function<void()> reload, std::function<void()> jumpToLatest, QWidget* parent)
    : QFrame(parent), reload_(std::move(reload)), jumpToLatest_(std::move(jumpToLatest))
{
    setAccessibleName(QStringLiteral("Log reading status"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);

    auto* statusRow = new QWidget(this);
    auto* statusFlow = new FlowLayout(8, statusRow);
    statusFlow->setContentsMargins(0, 0, 0, 0);
    mainText_ = captionLabel({}, statusRow);
    mainText_->setWordWrap(false);
    mainText_->setAccessibleName(QStringLiteral("Log connection state"));
    statusReload_ = linkButton(QString::fromUtf8(LogReadingStatus::reloadTitle), statusRow);
    connect(statusReload_, &QPushButton::clicked, this, [this] { reload_(); });
    statusFlow->addWidget(mainText_);
    statusFlow->addWidget(statusReload_);
    column->addWidget(statusRow);

    column->addWidget(captionLabel(QString::fromUtf8(LogReadingStatus::reloadNote), this));

    detailsToggle_ = new QToolButton(this);
    detailsToggle_->setText(QString::fromUtf8(LogReadingStatus::detailsTitle));
    detailsToggle_->setAccessibleName(detailsToggle_->text());
    detailsToggle_->setCheckable(true);
    detailsToggle_->setArrowType(Qt::RightArrow);
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle_->setAutoRaise(true);
    detailsToggle_->setFont(DesignTokens::caption());
    column->addWidget(detailsToggle_);
    details_ = new QWidget(this);
    auto* detailsColumn = new QVBoxLayout(details_);
    detailsColumn->setContentsMargins(16, 0, 0, 0);
    detailsColumn->setSpacing(4);
    detailsColumn->addWidget(captionLabel(QString::fromUtf8(LogReadingStatus::boundsText), details_));
    // The rebuilt rows have a layout of their own, so that emptying it in setStatus leaves the
    // bounds text above in place. addLayout hands it to detailsColumn.
    detailRows_ = new QVBoxLayout();
    detailRows_->setSpacing(4);
    detailsColumn->addLayout(detailRows_);
    details_->setVisible(false);
    column->addWidget(details_);
    // The toggle button holds the open state; setStatus does not touch it, so the details stay
    // open while statuses come in.
    connect(detailsToggle_, &QToolButton::toggled, this, [this](bool open) {
        detailsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        details_->setVisible(open);
    });

    // Icon and text share one container, so setStatus hides both, and their spacing, with one
    // call.
    omission_ = new QWidget(this);
    auto* omissionRow = new QHBoxLayout(omission_);
    omissionRow->setContentsMargins(0, 0, 0, 0);
    omissionRow->setSpacing(4);
    omissionRow->addWidget(new components::ui::SymbolView("exclamationmark.triangle", components::SystemColor::orange, 12, omission_),
                           0, Qt::AlignTop);
    omissionText_ = captionLabel({}, omission_);
    setOrange(omissionText_);
    omissionRow->addWidget(omissionText_, 1);
    column->addWidget(omission_);

    failure_ = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(failure_);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(2);
    auto* failureRow = new QHBoxLayout();
    failureRow->setSpacing(4);
    failureRow->addWidget(new components::ui::SymbolView("exclamationmark.triangle", components::SystemColor::orange, 12, failure_),
                          0, Qt::AlignTop);
    // The text is fixed: setStatus takes from failureText() only whether there is one.
    auto* failureText = captionLabel(
        QStringLiteral("A container log connection failed. Open connection details, or reload the latest tail."), failure_);
    setOrange(failureText);
    failureRow->addWidget(failureText, 1);
    failureColumn->addLayout(failureRow);
    auto* failureReload = linkButton(QString::fromUtf8(LogReadingStatus::reloadTitle), failure_);
    // The title is the same as on the status row's reload button, so the accessible name tells the
    // two apart.
    failureReload->setAccessibleName(QStringLiteral("Reload latest tail after a failure"));
    connect(failureReload, &QPushButton::clicked, this, [this] { reload_(); });
    failureColumn->addWidget(failureReload, 0, Qt::AlignLeft);
    column->addWidget(failure_);

    followRow_ = new QWidget(this);
    auto* followFlow = new FlowLayout(8, followRow_);
    followFlow->setContentsMargins(0, 0, 0, 0);
    unreadText_ = captionLabel({}, followRow_);
    unreadText_->setWordWrap(false);
    unreadText_->setAccessibleName(QStringLiteral("Unread lines"));
    jump_ = linkButton(QString::fromUtf8(LogReadingStatus::jumpTitle), followRow_);
    jump_->setToolTip(QStringLiteral("Resume following new lines (%1 in logs)")
                          .arg(QKeySequence(Qt::CTRL | Qt::Key_J).toString(QKeySequence::NativeText)));
    connect(jump_, &QPushButton::clicked, this, [this] { jumpToLatest_(); });
    pausedText_ = captionLabel(QStringLiteral("Paused"), followRow_);
    pausedText_->setWordWrap(false);
    followFlow->addWidget(unreadText_);
    followFlow->addWidget(jump_);
    followFlow->addWidget(pausedText_);
    column->addWidget(followRow_);

    setStatus(status_);
}

// Returns one widget holding the icon and label, so setStatus can delete a warning row the same
// way as a plain one.
QWidget* LogStatusStrip::makeWarningLabel(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new components::ui::SymbolView("exclamationmark.triangle", components::SystemColor::orange, 12, row), 0,
                      Qt::AlignTop);
    auto* label = captionLabel(text, row);
    setOrange(label);
    layout->addWidget(label, 1);
    return row;
}

void LogStatusStrip::setStatus(const LogReadingStatus& status)
{
    status_ = status;
    mainText_->setText(QString::fromStdString(status.mainStatusText()));
    statusReload_->setVisible(status.offersStatusReload());

    // takeAt gives the item to the caller, and deleting a layout item does not delete its widget,
    // so both are deleted, the widget first because the item is what leads to it. The loop ends
    // when takeAt returns null on the empty layout.
    while (auto* item = detailRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : status.detailLines()) {
        const QString text = QString::fromStdString(line.text);
        // details_ is the parent, so new rows stay hidden while the section is closed.
        detailRows_->addWidget(line.warning ? makeWarningLabel(text, details_) : captionLabel(text, details_));
    }

    const auto omission = status.omissionText();
    omission_->setVisible(omission.has_value());
    // With none, the former text stays in the hidden label until the next omission replaces it.
    if (omission)
        omissionText_->setText(QString::fromStdString(*omission));
    failure_->setVisible(status.failureText().has_value());

    const auto unread = status.unreadText();
    unreadText_->setVisible(unread.has_value());
    // The jump link goes with the unread text: with no unread text there is no link, even while
    // paused.
    jump_->setVisible(unread.has_value());
    if (unread)
        unreadText_->setText(QString::fromStdString(*unread));
    pausedText_->setVisible(status.showsPausedNote());
    // The row goes when both parts do, or its spacing would leave a gap at the bottom.
    followRow_->setVisible(unread.has_value() || status.showsPausedNote());
}

} // namespace dorvane::logs::ui
