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

TokenLabel* centredText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new TokenLabel(text, font, SystemColor::secondary, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setSelectable(true);
    // A fixed width (its one-line width, at most 360) lets the column ask for the wrapped height.
    label->setFixedWidth(std::min(textMaximumWidth, QFontMetrics(font).horizontalAdvance(text) + 2));
    label->setAccessibleName(text);
    return label;
}

} // namespace

EmptyState::EmptyState(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    rebuild();
}

void EmptyState::setContent(Content content)
{
    content_ = std::move(content);
    rebuild();
}

void EmptyState::rebuild()
{
    delete body_;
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

    auto* title = new TokenLabel(content_.title, DesignTokens::title3Semibold(), SystemColor::secondary, body_);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setAccessibleName(content_.title);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    if (!content_.description.isEmpty()) {
        const QFont font = content_.mono ? DesignTokens::captionMono() : DesignTokens::caption();
        column->addWidget(centredText(content_.description, font, body_), 0, Qt::AlignHCenter);
    }
    if (!content_.detail.isEmpty())
        column->addWidget(centredText(content_.detail, DesignTokens::captionMono(), body_), 0, Qt::AlignHCenter);

    if (content_.actionTitle || content_.secondaryActionTitle) {
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 8, 0, 0);
        buttons->setSpacing(8);
        const auto addButton = [&](const QString& label, const std::function<void()>& action) {
            auto* button = new QPushButton(label, body_);
            button->setAccessibleName(label);
            connect(button, &QPushButton::clicked, this, [action] { action(); });
            buttons->addWidget(button);
            return button;
        };
        if (content_.actionTitle && content_.action)
            primary_ = addButton(*content_.actionTitle, content_.action);
        if (content_.secondaryActionTitle && content_.secondaryAction)
            secondary_ = addButton(*content_.secondaryActionTitle, content_.secondaryAction);
        column->addLayout(buttons);
        column->setAlignment(buttons, Qt::AlignHCenter);
    }

    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->addWidget(body_, 0, Qt::AlignCenter);
    setAccessibleName(content_.title);
}

} // namespace dorvane::components::ui
