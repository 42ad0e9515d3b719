#include "Dorvane/details/ui/EventsTab.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/GenericDetailModel.h"
#include "Dorvane/details/GenericOverviewContent.h"
#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/details/ui/EventRow.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace dorvane::details::ui {

EventsTab::EventsTab(GenericDetailModel& model, QWidget* parent) : QScrollArea(parent), model_(model)
{
    setAccessibleName("Events");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    changed_ = model_.changed.connect([this] { render(); });
    render();
}

EventsTab::~EventsTab() = default;

void EventsTab::render()
{
    const int scroll = verticalScrollBar()->value();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    const auto failure = model_.eventsFailure();
    const auto* events = model_.events();
    if (failure)
        layout->addWidget(failureBanner(QString::fromStdString(GenericOverviewContent::eventsFailurePrefix + *failure),
                                        "Retry", "Retry events", [this] { model_.retryEvents(); }, column));
    if (events && !events->empty()) {
        // After a failed reload the earlier list stays below the banner.
        for (const auto& event : *events)
            layout->addWidget(new EventRow(event, column));
    } else if (events && !failure) {
        layout->addWidget(new components::ui::EmptyState(
            {"No events", "clock", "Events expire after about an hour."}, column), 1);
    } else if (!failure) {
        layout->addWidget(new components::ui::TokenLabel("Loading events\u2026", components::ui::DesignTokens::callout(),
                                                         components::SystemColor::secondary, column));
    }
    layout->addStretch(1);
    delete takeWidget();
    setWidget(column);
    verticalScrollBar()->setValue(scroll);
}

} // namespace dorvane::details::ui
