// The base of the namespace dashboard's cards: a live card that polls only while it is on screen,
// and goes on polling when it only moves.
#pragma once

#include "Dorvane/components/ui/LiveContentCard.h"

namespace dorvane::dashboard::ui {

class DashboardCard : public components::ui::LiveContentCard {
    Q_OBJECT
protected:
    /// `name` is the card's accessible name, whatever its title shows.
    DashboardCard(const QString& name, QWidget* parent);

    /// Starts or stops the card's polling.
    virtual void setActive(bool active) = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool active_ = false;
};

} // namespace dorvane::dashboard::ui
