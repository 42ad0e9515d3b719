/*
 * Draws the endpoints of a Service from the display state of its model. Each change of the model
 * leads to render, which rebuilds the body from top to bottom: a status text, an optional banner,
 * then a row for each endpoint line. The card holds no endpoint data of its own, and a click on a
 * pod link goes back to the model.
 */
#include "Dorvane/sections/ui/EndpointsCard.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::sections::ui {

using namespace components::ui;
using components::SystemColor;

// The model is created before follow ties the card to its changed signal, so the signal exists by
// then.
EndpointsCard::EndpointsCard(std::shared_ptr<ClusterSession> session, EndpointsBlock block, QWidget* parent)
    : LiveContentCard(QString(), parent), model_(std::make_unique<EndpointsModel>(std::move(session), std::move(block)))
{
    follow(model_->changed);
}

EndpointsCard::~EndpointsCard() = default;

// The text depends on the content state, but banner and rows do not: they are drawn whenever the
// display has them, below the text. Widgets must be added between beginBody and placeBody.
void EndpointsCard::render()
{
    const auto& display = model_->display();
    setTitle(QString::fromStdString(display.title));
    auto* column = beginBody(BodyWidth::natural);
    const QString text = QString::fromStdString(display.text);
    using Content = EndpointsModel::Display::Content;
    if (display.content == Content::error) {
        auto* error = new TokenLabel(text, DesignTokens::captionMono(), SystemColor::secondary);
        // An error can be selected for copying and wraps, since such messages may be long.
        error->setSelectable(true);
        error->setWordWrap(true);
        column->addWidget(error);
    } else if (display.content == Content::loading) {
        column->addWidget(new TokenLabel(text, DesignTokens::callout(), SystemColor::tertiary));
    } else if (!text.isEmpty()) {
        column->addWidget(new TokenLabel(text, DesignTokens::callout(), SystemColor::secondary));
    }
    if (display.banner) {
        auto* label = new TokenLabel(QString::fromStdString(display.banner->text), DesignTokens::callout(), SystemColor::primary);
        column->addWidget(new StatusBanner(display.banner->severity, true, label));
    }
    for (const auto& line : display.lines) {
        auto* row = new QWidget;
        auto* items = new QHBoxLayout(row);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(8);
        // Readiness decides first: a ready endpoint that is also terminating still takes traffic.
        auto* symbol = line.ready ? new SymbolView("checkmark.circle.fill", SystemColor::green, 13)
                                  : new SymbolView("exclamationmark.circle.fill",
                                                   line.terminating ? SystemColor::purple : SystemColor::orange, 13);
        // The tooltip tests the same conditions in the same order as the symbol above, so a ready,
        // terminating endpoint is green and says "Ready". Change both together.
        symbol->setToolTip(line.ready ? QStringLiteral("Ready")
                                      : (line.terminating ? QStringLiteral("Terminating") : QStringLiteral("Not ready")));
        // The state would otherwise be told by colour and shape alone, which a screen reader
        // cannot convey.
        symbol->setAccessibleName(symbol->toolTip());
        items->addWidget(symbol);
        auto* addresses = new TokenLabel(QString::fromStdString(line.addresses), DesignTokens::calloutMono(), SystemColor::primary);
        addresses->setSelectable(true);
        items->addWidget(addresses);
        items->addStretch(1);
        if (line.podName) {
            // The line is captured by copy, because the loop's reference is gone by the time of a
            // click.
            auto* link = new ObjectLink(QString::fromStdString(*line.podName), [this, line] { model_->open(line); });
            link->setFont(DesignTokens::captionMono());
            items->addWidget(link);
        }
        if (line.nodeName)
            items->addWidget(new TokenLabel(QString::fromStdString(*line.nodeName), DesignTokens::captionMono(), SystemColor::tertiary));
        column->addWidget(row);
    }
    placeBody();
}

} // namespace dorvane::sections::ui
