// The endpoints of a Service: readiness, addresses, the pod behind each (a link) and its node.
#pragma once

#include "Dorvane/components/ui/LiveContentCard.h"
#include "Dorvane/sections/EndpointsModel.h"

#include <memory>

namespace dorvane::sections::ui {

class EndpointsCard : public components::ui::LiveContentCard {
    Q_OBJECT
public:
    EndpointsCard(std::shared_ptr<ClusterSession> session, EndpointsBlock block, QWidget* parent = nullptr);
    ~EndpointsCard() override;

    void setBlock(EndpointsBlock block) { model_->setBlock(std::move(block)); }
    const EndpointsModel& model() const { return *model_; }

private:
    void render() override;

    std::unique_ptr<EndpointsModel> model_;
};

} // namespace dorvane::sections::ui
