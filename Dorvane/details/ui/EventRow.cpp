#include "Dorvane/details/ui/EventRow.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/EventRowContent.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


} // namespace

EventRow::EventRow(const kube::Event& event, QWidget* parent) : QWidget(parent)
{
    const auto content = EventRowContent::of(event);
    setAccessibleName(qs(content.accessibilityLabel));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    const QFont reasonFont = DesignTokens::calloutMedium();
    line->addWidget(new components::ui::SymbolView(content.symbolName, content.symbolColor,
                                                   QFontMetrics(reasonFont).height(), this));
    line->addWidget(new TokenLabel(qs(content.reason), reasonFont, SystemColor::primary, this));
    if (content.count)
        line->addWidget(new TokenLabel(qs(*content.count), DesignTokens::captionMono(), SystemColor::secondary, this));
    line->addStretch(1);
    TokenLabel* age = nullptr;
    if (content.since)
        age = new components::ui::AgeText(*content.since, std::nullopt, {}, this);
    else
        age = new TokenLabel(EventRowContent::missingAgeText, DesignTokens::captionMono(), SystemColor::tertiary, this);
    age->setFont(DesignTokens::captionMono());
    age->setColor(SystemColor::tertiary);
    age->setAccessibleName("Event age");
    line->addWidget(age);
    column->addLayout(line);
    if (content.message) {
        auto* message = new TokenLabel(qs(*content.message), DesignTokens::caption(), SystemColor::secondary, this);
        message->setWordWrap(true);
        message->setSelectable(true);
        message->setContentsMargins(22, 0, 0, 0);
        column->addWidget(message);
    }
}

} // namespace dorvane::details::ui
