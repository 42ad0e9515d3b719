#include "Dorvane/details/ui/ContainerSectionView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/ui/DisclosureGroup.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


DisclosureGroup* rowsGroup(const std::string& title, const std::vector<ContainerSectionContent::Row>& rows,
                           QWidget* parent)
{
    auto* group = new DisclosureGroup(qs(title), DesignTokens::callout(), parent);
    group->contentLayout()->setSpacing(4);
    for (const auto& row : rows) {
        auto* line = new components::ui::KeyValueRow(qs(row.key), qs(row.value), true, group);
        line->keyLabel()->setColor(SystemColor::secondary);
        line->valueLabel()->setColor(SystemColor::secondary);
        group->addContent(line);
    }
    return group;
}

} // namespace

ContainerSectionView::ContainerSectionView(const ContainerSectionContent& content, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(qs("Container " + content.name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const QFont nameFont = DesignTokens::calloutMonoMedium();
    auto* symbol = new components::ui::SymbolView(content.stateSymbol, content.stateColor,
                                                  QFontMetrics(nameFont).height(), this);
    symbol->setAccessibleName("State symbol");
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new TokenLabel(qs(content.name), nameFont, SystemColor::primary, this));
    auto* state = new TokenLabel(qs(content.stateText), DesignTokens::caption(), SystemColor::secondary, this);
    state->setAccessibleName("Container state");
    names->addWidget(state);
    header->addLayout(names);
    if (content.restartBadge) {
        auto* badge = new TokenLabel(qs(*content.restartBadge), DesignTokens::captionMono(), SystemColor::orange, this);
        badge->setAccessibleName("Restarts");
        header->addWidget(badge, 0, Qt::AlignTop);
    }
    header->addStretch(1);
    column->addLayout(header);

    auto* details = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(details);
    detailLayout->setContentsMargins(24, 0, 0, 0);
    detailLayout->setSpacing(4);
    if (content.stateMessage) {
        auto* message = new TokenLabel(qs(*content.stateMessage), DesignTokens::caption(), SystemColor::secondary, details);
        message->setWordWrap(true);
        message->setSelectable(true);
        message->setAccessibleName("State message");
        detailLayout->addWidget(message);
    }
    for (const auto& row : content.rows)
        detailLayout->addWidget(new components::ui::KeyValueRow(qs(row.key), qs(row.value), true, details));
    if (!content.environment.empty())
        detailLayout->addWidget(rowsGroup(content.environmentTitle, content.environment, details));
    if (!content.mounts.empty())
        detailLayout->addWidget(rowsGroup(content.mountsTitle, content.mounts, details));
    column->addWidget(details);
}

} // namespace dorvane::details::ui
