#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/ConditionTimelineView.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/LocaleDateText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

} // namespace

kube::Timestamp nowTimestamp()
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
}

QWidget* terminatingBanner(const std::string& title, const std::optional<std::string>& finalizers, QWidget* parent)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new TokenLabel(qs(title), DesignTokens::calloutMedium(), SystemColor::primary, body));
    if (finalizers) {
        auto* line = new TokenLabel(qs(*finalizers), DesignTokens::captionMono(), SystemColor::secondary, body);
        line->setSelectable(true);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    auto* banner = new components::ui::StatusBanner(StatusSeverity::terminating, false, body, parent);
    banner->setAccessibleName("Terminating");
    return banner;
}

QWidget* failureBanner(const QString& message, const QString& buttonTitle, const QString& buttonName,
                       std::function<void()> retry, QWidget* parent)
{
    auto* body = new QWidget;
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text = new TokenLabel(message, DesignTokens::captionMono(), SystemColor::primary, body);
    text->setSelectable(true);
    text->setWordWrap(true);
    text->setAccessibleName("Failure");
    layout->addWidget(text, 1);
    auto* button = new QPushButton(buttonTitle, body);
    button->setAccessibleName(buttonName);
    // Retrying rebuilds the tab, which deletes this button and its slot: run a copy.
    QObject::connect(button, &QPushButton::clicked, button, [retry = std::move(retry)] {
        const auto run = retry;
        run();
    });
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return new components::ui::StatusBanner(StatusSeverity::warning, false, body, parent);
}

QWidget* progressRow(const QString& label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bar = new QProgressBar(row);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(64);
    bar->setMaximumHeight(8);
    layout->addWidget(bar);
    layout->addWidget(new TokenLabel(label, DesignTokens::callout(), SystemColor::secondary, row));
    layout->addStretch(1);
    return row;
}

QWidget* ownerRow(const std::string& title, const std::string& tooltip, bool controller,
                  const std::shared_ptr<ClusterSession>& session, const kube::OwnerReference& owner, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    std::weak_ptr<ClusterSession> weak = session;
    auto* link = new components::ui::ObjectLink(qs(title), [weak, owner] {
        if (auto s = weak.lock())
            s->openReference(owner);
    }, row);
    link->setToolTip(qs(tooltip));
    link->setAccessibleName(qs(tooltip));
    layout->addWidget(link);
    if (controller)
        layout->addWidget(new components::ui::TagPill("controller", row));
    layout->addStretch(1);
    return row;
}

QWidget* ownersCard(const std::vector<GenericOverviewContent::Owner>& owners,
                    const std::shared_ptr<ClusterSession>& session, QWidget* parent)
{
    auto* card = new components::ui::ContentCard("Controlled by", parent);
    for (const auto& owner : owners)
        card->addContent(ownerRow(owner.title, owner.tooltip, owner.controller, session, owner.reference, card));
    return card;
}

QWidget* conditionsTimelineCard(const std::vector<GenericOverviewContent::TimelineEntry>& timeline, QWidget* parent)
{
    std::vector<components::ui::ConditionTimelineView::Entry> entries;
    for (const auto& entry : timeline)
        entries.push_back({qs(entry.id), qs(entry.type), qs(entry.status), qs(entry.reason), qs(entry.message),
                           entry.time, entry.tint});
    auto* card = new components::ui::ContentCard("Conditions timeline", parent);
    card->addContent(new components::ui::ConditionTimelineView(std::move(entries), card));
    return card;
}

QString metadataValue(const std::string& value, const std::optional<kube::Timestamp>& date)
{
    if (!date)
        return qs(value);
    return components::ui::localeDateText(*date) + qs(value);
}

} // namespace dorvane::details::ui
