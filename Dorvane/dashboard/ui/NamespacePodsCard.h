// The "Pods" card of a namespace's dashboard: a ring of its pods by health step with a legend.
#pragma once

#include "Dorvane/dashboard/ui/DashboardCard.h"
#include "Dorvane/dashboard/NamespacePodsModel.h"

#include <memory>

namespace dorvane::dashboard::ui {

class NamespacePodsCard : public DashboardCard {
    Q_OBJECT
public:
    NamespacePodsCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent = nullptr,
                      DashboardPoll::SleepFunction sleep = {});
    ~NamespacePodsCard() override;

    const NamespacePodsModel& model() const { return *model_; }

protected:
    void setActive(bool active) override { model_->setActive(active); }
    void render() override;

private:
    std::unique_ptr<NamespacePodsModel> model_;
};

} // namespace dorvane::dashboard::ui
