// The "Restarts" card of a namespace's dashboard: a row of 5-minute cells per pod that restarted in
// the last two hours, darker for more restarts.
#pragma once

#include "Dorvane/dashboard/ui/DashboardCard.h"
#include "Dorvane/dashboard/RestartHeatmapModel.h"

#include <memory>

namespace dorvane::dashboard::ui {

class RestartHeatmapCard : public DashboardCard {
    Q_OBJECT
public:
    static constexpr int nameWidth = 150;
    static constexpr int countWidth = 28;

    RestartHeatmapCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent = nullptr,
                       DashboardPoll::SleepFunction sleep = {}, RestartHeatmapModel::Clock clock = {});
    ~RestartHeatmapCard() override;

    const RestartHeatmapModel& model() const { return *model_; }

protected:
    void setActive(bool active) override { model_->setActive(active); }
    void render() override;

private:
    std::unique_ptr<RestartHeatmapModel> model_;
};

} // namespace dorvane::dashboard::ui
