// The "Top consumers" card of a namespace's dashboard: its three busiest pods by CPU and by memory.
// It takes no room at all while the cluster is not known to serve the metrics API.
#pragma once

#include "Dorvane/dashboard/ui/DashboardCard.h"
#include "Dorvane/dashboard/TopConsumersModel.h"

#include <memory>

namespace dorvane::dashboard::ui {

class TopConsumersCard : public DashboardCard {
    Q_OBJECT
public:
    TopConsumersCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent = nullptr);
    ~TopConsumersCard() override;

    const TopConsumersModel& model() const { return *model_; }

protected:
    void setActive(bool active) override { model_->setActive(active); }
    void render() override;

private:
    std::unique_ptr<TopConsumersModel> model_;
};

} // namespace dorvane::dashboard::ui
