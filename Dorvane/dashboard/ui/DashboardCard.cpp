#include "Dorvane/dashboard/ui/DashboardCard.h"

namespace dorvane::dashboard::ui {

DashboardCard::DashboardCard(const QString& name, QWidget* parent) : LiveContentCard(name, parent)
{
    setAccessibleName(name);
}

void DashboardCard::showEvent(QShowEvent* event)
{
    LiveContentCard::showEvent(event);
    setActive(true);
}

void DashboardCard::hideEvent(QHideEvent* event)
{
    LiveContentCard::hideEvent(event);
    setActive(false);
}

} // namespace dorvane::dashboard::ui
