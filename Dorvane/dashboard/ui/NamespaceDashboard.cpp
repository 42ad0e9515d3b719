#include "Dorvane/dashboard/ui/NamespaceDashboard.h"

#include "Dorvane/dashboard/ui/NamespacePodsCard.h"
#include "Dorvane/dashboard/ui/RestartHeatmapCard.h"
#include "Dorvane/dashboard/ui/TopConsumersCard.h"
#include "Dorvane/dashboard/ui/WarningEventsCard.h"

#include <QVBoxLayout>

namespace dorvane::dashboard::ui {

NamespaceDashboard::NamespaceDashboard(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                       QWidget* parent, DashboardPoll::SleepFunction sleep)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new NamespacePodsCard(session, namespaceName, this, sleep));
    column->addWidget(new TopConsumersCard(session, namespaceName, this));
    column->addWidget(new WarningEventsCard(session, namespaceName, this, sleep));
    column->addWidget(new RestartHeatmapCard(session, namespaceName, this, sleep));
}

} // namespace dorvane::dashboard::ui
