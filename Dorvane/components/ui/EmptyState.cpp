/*
 * Builds a centred column of symbol, title, optional texts and buttons from one Content value. The
 * constructor installs the outer layout once; it and setContent then go through rebuild, which
 * discards the whole body and makes a new one. rebuild notes each wrapping label with the width of
 * its text on one line, and fitTexts turns those notes into fixed widths, both after a rebuild and
 * on every resize.
 */
#include "Dorvane/components/ui/EmptyState.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::components::ui {
namespace {

constexpr int textMaximumWidth = 360;

// Used for the outer margins and again in fitTexts to work out the room left for text, so both
// must use the same value.
constexpr int padding = 24;

TokenLabel* centredText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new TokenLabel(text, font, SystemColor::secondary, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setSelectable(true);
    label->setAccessibleName(text);
    return label;
}

} // namespace

EmptyState::EmptyState(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    // Needs the outer layout to be installed already, because rebuild adds the new body to
    // layout().
    rebuild();
}

void EmptyState::setContent(Content content)
{
    content_ = std::move(content);
    rebuild();
}

void EmptyState::rebuild()
{
    // Deleting the body takes its labels and buttons with it, so the label list and both button
    // pointers are reset before anything can read them. On the first call body_ is null and the
    // delete does nothing.
    delete body_;
    wrappedTexts_.clear();
    primary_ = nullptr;
    secondary_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const QFont imageFont = DesignTokens::largeTitleMedium();
    auto* image = new SymbolView(content_.systemImage.toStdString(), SystemColor::tertiary,
                                 QFontMetrics(imageFont).height() + 8, body_);
    column->addWidget(image, 0, Qt::AlignHCenter);

    const QFont titleFont = DesignTokens::title3Semibold();
    auto* title = new TokenLabel(content_.title, titleFont, SystemColor::secondary, body_);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    // Sized as the texts below (fitTexts): a wrapping label's own width guess breaks even a short
    // title, and the column then gives it the height of one line only.
    wrappedTexts_.emplace_back(title, QFontMetrics(titleFont).horizontalAdvance(content_.title) + 2);
    title->setAccessibleName(content_.title);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    if (!content_.description.isEmpty()) {
        const QFont font = content_.mono ? DesignTokens::captionMono() : DesignTokens::caption();
        auto* description = centredText(content_.description, font, body_);
        wrappedTexts_.emplace_back(description, QFontMetrics(font).horizontalAdvance(content_.description) + 2);
        column->addWidget(description, 0, Qt::AlignHCenter);
    }
    if (!content_.detail.isEmpty()) {
        auto* detail = centredText(content_.detail,
                                   content_.detailMono ? DesignTokens::captionMono() : DesignTokens::caption(), body_);
        wrappedTexts_.emplace_back(detail, QFontMetrics(detail->font()).horizontalAdvance(content_.detail) + 2);
        column->addWidget(detail, 0, Qt::AlignHCenter);
    }

    if (content_.actionTitle || content_.secondaryActionTitle) {
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 8, 0, 0);
        buttons->setSpacing(8);
        const auto addButton = [&](const QString& label, const std::function<void()>& action) {
            auto* button = new QPushButton(label, body_);
            button->setAccessibleName(label);
            // The lambda holds its own copy of the callback, so the button does not depend on
            // content_ or on the reference passed to addButton.
            connect(button, &QPushButton::clicked, this, [action] { action(); });
            buttons->addWidget(button);
            return button;
        };
        // A button needs both its title and a callable action; calling an empty std::function
        // would throw.
        if (content_.actionTitle && content_.action)
            primary_ = addButton(*content_.actionTitle, content_.action);
        if (content_.secondaryActionTitle && content_.secondaryAction)
            secondary_ = addButton(*content_.secondaryActionTitle, content_.secondaryAction);
        column->addLayout(buttons);
        // Has to follow addLayout, since a layout can only align an item it already contains.
        column->setAlignment(buttons, Qt::AlignHCenter);
    }

    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->addWidget(body_, 0, Qt::AlignCenter);
    setAccessibleName(content_.title);
    // Replacing the body does not resize this widget, so no resize event would come to set the new
    // labels' widths.
    fitTexts();
}

void EmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

void EmptyState::fitTexts()
{
    // A fixed width lets the column ask for the wrapped height: the text's one line, at most 360,
    // and never more than the state has room for, so a narrow one wraps instead of cutting a word.
    const int room = width() - 2 * padding;
    for (const auto& [label, lineWidth] : wrappedTexts_) {
        // For example, a line width of 310 stays 310 under the cap of 360; in a widget 300 wide
        // the room is 300 - 48 = 252, so the label gets 252 and wraps.
        int fitted = std::min(textMaximumWidth, lineWidth);
        // Until a size has been set, width() is only Qt's default and says nothing about the real
        // room. The lower bound of 1 keeps the width positive when the widget is narrower than its
        // padding.
        if (testAttribute(Qt::WA_Resized))
            fitted = std::min(fitted, std::max(1, room));
        label->setFixedWidth(fitted);
    }
}

} // namespace dorvane::components::ui
