/*
 * Draws a list of related objects from its model and ties the model's activity to the card's
 * visibility. Show and hide events switch the model on and off. A change leads to render, which
 * rebuilds the body only if the display differs from the one last drawn and the card is visible; a
 * hidden card marks itself stale and catches up when shown.
 */
#include "Dorvane/sections/ui/RelatedObjectsCard.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::sections::ui {

using namespace components::ui;
using components::SystemColor;

RelatedObjectsCard::RelatedObjectsCard(std::shared_ptr<ClusterSession> session, RelatedObjectsBlock block, QWidget* parent)
    : LiveContentCard(QString(), parent), model_(std::make_unique<RelatedObjectsModel>(std::move(session), std::move(block)))
{
    follow(model_->changed);
}

RelatedObjectsCard::~RelatedObjectsCard() = default;

void RelatedObjectsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->setActive(true);
    // Activating the model may already have led to a render, which clears the flag; otherwise the
    // missed one happens now. Qt counts the widget as visible when it delivers this event, so the
    // off-screen test in render does not stop it.
    if (stale_)
        render();
}

void RelatedObjectsCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    model_->setActive(false);
}

void RelatedObjectsCard::render()
{
    const auto& display = model_->display();
    // An equal display keeps the existing widgets, and with them any text selection. As this test
    // comes first, a display that went from A to B and back to A while hidden causes no rebuild.
    // The very first render passes both tests, even off screen, so the card has a body from the
    // start.
    if (rendered_ && display == shown_)
        return;
    // Off screen (or going away with its window) the card only notes that it is behind.
    if (rendered_ && !isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    rendered_ = true;
    // A copy is kept because the reference follows the model and could not serve for the next
    // comparison.
    shown_ = display;
    setTitle(QString::fromStdString(display.title));
    auto* column = beginBody(BodyWidth::natural);
    using Content = RelatedObjectsModel::Display::Content;
    switch (display.content) {
    case Content::loading:
        column->addWidget(new TokenLabel(QString::fromStdString(display.text), DesignTokens::callout(), SystemColor::tertiary));
        break;
    case Content::notServed:
    case Content::empty:
        column->addWidget(new TokenLabel(QString::fromStdString(display.text), DesignTokens::callout(), SystemColor::secondary));
        break;
    case Content::message: {
        auto* message = new TokenLabel(QString::fromStdString(display.text), DesignTokens::captionMono(), SystemColor::secondary);
        message->setSelectable(true);
        message->setWordWrap(true);
        column->addWidget(message);
        break;
    }
    case Content::rows:
        for (const auto& row : display.rows) {
            auto* line = new QWidget;
            auto* items = new QHBoxLayout(line);
            items->setContentsMargins(0, 0, 0, 0);
            items->setSpacing(8);
            if (row.deletionRequested) {
                auto* trash = new SymbolView("trash", SystemColor::purple, 13);
                trash->setToolTip(QStringLiteral("Deletion requested"));
                items->addWidget(trash);
            }
            const QString name = QString::fromStdString(row.name);
            // The row is captured by copy, since the loop's reference does not last until the
            // click.
            auto* link = new ObjectLink(name, [this, row] { model_->open(row); });
            link->setToolTip(QStringLiteral("Open %1").arg(name));
            items->addWidget(link);
            if (row.namespaceText)
                items->addWidget(new TokenLabel(QString::fromStdString(*row.namespaceText), DesignTokens::captionMono(),
                                                SystemColor::tertiary));
            items->addStretch(1);
            // A long summary is cut at its right end instead of widening the row. Its accessible
            // name starts with the object's name, as in "web-1 summary", to tell the rows apart.
            auto* summary = new ElidedTextLabel(QString::fromStdString(row.summary), DesignTokens::captionDigits(),
                                                SystemColor::secondary, Qt::ElideRight);
            summary->setAccessibleName(name + QStringLiteral(" summary"));
            items->addWidget(summary, 0, Qt::AlignRight);
            column->addWidget(line);
        }
        // The wording of this closing line comes from the model; the card does not count the rows.
        if (display.overflow)
            column->addWidget(new TokenLabel(QString::fromStdString(*display.overflow), DesignTokens::caption(), SystemColor::tertiary));
        break;
    }
    placeBody();
}

} // namespace dorvane::sections::ui
