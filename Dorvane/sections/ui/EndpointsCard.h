// The endpoints of a Service: readiness, addresses, the pod behind each (a link) and its node.
#pragma once

#include "Dorvane/sections/EndpointsModel.h"

#include <QWidget>

#include <memory>

namespace dorvane::components::ui {
class ContentCard;
}

namespace dorvane::sections::ui {

class EndpointsCard : public QWidget {
    Q_OBJECT
public:
    EndpointsCard(std::shared_ptr<ClusterSession> session, EndpointsBlock block, QWidget* parent = nullptr);
    ~EndpointsCard() override;

    void setBlock(EndpointsBlock block) { model_->setBlock(std::move(block)); }
    const EndpointsModel& model() const { return *model_; }

private:
    void render();

    std::unique_ptr<EndpointsModel> model_;
    components::ui::ContentCard* card_;
    QWidget* body_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::sections::ui
