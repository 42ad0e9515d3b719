#include "Dorvane/dashboard/ui/WarningEventsCard.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/LineLimitedLabel.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

namespace dorvane::dashboard::ui {

using components::ui::qs;

using components::SystemColor;
using namespace components::ui;

namespace {


QWidget* eventRow(const WarningEventsModel::Event& event, kube::Timestamp now, const WarningEventsCard::Clock& clock,
                  QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(8);
    items->addWidget(new SymbolView("exclamationmark.triangle.fill", SystemColor::orange,
                                    QFontMetrics(DesignTokens::caption2()).height(), row),
                     0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TokenLabel(qs(WarningEventsModel::reasonText(event)), DesignTokens::captionMedium(),
                                     SystemColor::primary, row));
    if (const auto object = WarningEventsModel::objectText(event))
        header->addWidget(new ElidedTextLabel(qs(*object), DesignTokens::captionMono(), SystemColor::secondary,
                                              Qt::ElideMiddle, row),
                          1);
    if (const auto count = WarningEventsModel::countText(event); !count.empty())
        header->addWidget(new TokenLabel(qs(count), DesignTokens::captionMono(), SystemColor::tertiary, row));
    header->addStretch(0);
    if (const auto time = WarningEventsModel::eventTime(event)) {
        auto* age = new AgeText(*time, std::nullopt, clock, row);
        age->setFont(DesignTokens::captionMono());
        age->setColor(SystemColor::tertiary);
        header->addWidget(age);
    }
    lines->addLayout(header);
    if (event.message) {
        auto* message = new LineLimitedLabel(qs(*event.message), DesignTokens::caption(), SystemColor::secondary, 2, row);
        lines->addWidget(message);
    }
    items->addLayout(lines, 1);
    row->setAccessibleName(qs(WarningEventsModel::accessibilityLabel(event, now)));
    return row;
}

} // namespace

WarningEventsCard::WarningEventsCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent,
                                     DashboardPoll::SleepFunction sleep, Clock clock)
    : DashboardCard(QStringLiteral("Warnings"), parent),
      model_(std::make_unique<WarningEventsModel>(std::move(session), std::move(namespaceName), std::move(sleep))),
      clock_(clock ? std::move(clock) : Clock([] {
          return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
      }))
{
    follow(model_->changed);
}

WarningEventsCard::~WarningEventsCard() = default;

void WarningEventsCard::render()
{
    setTitle(qs(WarningEventsModel::title(model_->events())));
    auto* column = beginBody(BodyWidth::full, 8);
    QWidget* body = column->parentWidget();
    if (model_->display() != WarningEventsModel::Display::rows) {
        const bool empty = model_->display() == WarningEventsModel::Display::empty;
        auto* placeholder = new TokenLabel(qs(model_->displayText()), empty ? DesignTokens::callout() : DesignTokens::caption(),
                                           SystemColor::secondary, body);
        placeholder->setWordWrap(true);
        column->addWidget(placeholder);
        placeBody();
        return;
    }
    const kube::Timestamp now = clock_();
    for (const auto& event : model_->shownEvents())
        column->addWidget(eventRow(event, now, clock_, body));
    if (const auto more = WarningEventsModel::moreText(model_->events()->size()); !more.empty())
        column->addWidget(new TokenLabel(qs(more), DesignTokens::caption(), SystemColor::tertiary, body));
    placeBody();
}

} // namespace dorvane::dashboard::ui
