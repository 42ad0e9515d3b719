#include "Dorvane/dashboard/ui/DashboardCard.h"

#include <QTimer>

namespace dorvane::dashboard::ui {

DashboardCard::DashboardCard(const QString& name, QWidget* parent) : LiveContentCard(name, parent)
{
    setAccessibleName(name);
}

void DashboardCard::showEvent(QShowEvent* event)
{
    LiveContentCard::showEvent(event);
    if (!active_) {
        active_ = true;
        setActive(true);
    }
}

// A card moved into a new column is hidden and shown again within one turn of the loop: it stops
// only if it is still hidden once that turn is over.
void DashboardCard::hideEvent(QHideEvent* event)
{
    LiveContentCard::hideEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (active_ && (!isVisible() || window()->isMinimized())) {
            active_ = false;
            setActive(false);
        }
    });
}

} // namespace dorvane::dashboard::ui
