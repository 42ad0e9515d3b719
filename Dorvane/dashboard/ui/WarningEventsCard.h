// The "Warnings" card of a namespace's dashboard: its newest events that are not Normal.
#pragma once

#include "Dorvane/dashboard/ui/DashboardCard.h"
#include "Dorvane/dashboard/WarningEventsModel.h"

#include <functional>
#include <memory>

namespace dorvane::dashboard::ui {

class WarningEventsCard : public DashboardCard {
    Q_OBJECT
public:
    using Clock = std::function<kube::Timestamp()>;

    /// `clock` is a test seam for the ages; empty means the system clock.
    WarningEventsCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent = nullptr,
                      DashboardPoll::SleepFunction sleep = {}, Clock clock = {});
    ~WarningEventsCard() override;

    const WarningEventsModel& model() const { return *model_; }

protected:
    void setActive(bool active) override { model_->setActive(active); }
    void render() override;

private:
    std::unique_ptr<WarningEventsModel> model_;
    Clock clock_;
};

} // namespace dorvane::dashboard::ui
