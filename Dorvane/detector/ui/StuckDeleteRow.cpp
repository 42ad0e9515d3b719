#include "Dorvane/detector/ui/StuckDeleteRow.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/StuckDeletePaneContent.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

namespace dorvane::detector::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

StuckDeleteRow::StuckDeleteRow(const StuckObject& object, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    const auto appearance = components::kindAppearance(object.kind);
    row->addWidget(new components::ui::SymbolView(appearance.symbolName, appearance.tint, 16, this));

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(new components::ui::TokenLabel(qs(object.kind.kind), DesignTokens::calloutMedium(),
                                                    SystemColor::primary, this));
    title->addWidget(new components::ui::ElidedTextLabel(qs(object.name), DesignTokens::calloutMono(),
                                                         SystemColor::secondary, Qt::ElideMiddle, this),
                     1);
    text->addLayout(title);
    if (object.namespaceName)
        text->addWidget(new components::ui::TokenLabel(qs(*object.namespaceName), DesignTokens::caption2(),
                                                       SystemColor::tertiary, this));
    row->addLayout(text, 1);
    row->addSpacing(8);
    if (const auto chip = StuckDeletePaneContent::ownerChip(object))
        row->addWidget(new components::ui::StatusChip(qs(*chip), StatusSeverity::warning, this));
    if (const auto chip = StuckDeletePaneContent::finalizerChip(object))
        row->addWidget(new components::ui::StatusChip(qs(*chip), StatusSeverity::terminating, this));
    auto* age = new components::ui::AgeText(object.deletionTimestamp, std::nullopt, {}, this);
    age->setFont(DesignTokens::captionMono());
    row->addWidget(age);

    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    setAccessibleName(qs(StuckDeletePaneContent::rowAccessibilityLabel(object, now)));
}

} // namespace dorvane::detector::ui
