// The "Scheduling pressure" card of one node: what its pods request against what it can allocate,
// beside its live usage while the metrics API is available.
#pragma once

#include "Dorvane/components/NodePressureModel.h"

#include <QWidget>

#include <memory>

namespace dorvane::components::ui {

class ContentCard;

class NodePressureCard : public QWidget {
    Q_OBJECT
public:
    NodePressureCard(std::shared_ptr<ClusterSession> session, std::string nodeName,
                     NodePressureModel::Allocatable allocatable, QWidget* parent = nullptr,
                     NodePressureModel::SleepFunction sleep = {});
    ~NodePressureCard() override;

    const NodePressureModel& model() const { return *model_; }

    static constexpr int labelWidth = 52, requestedWidth = 104, liveWidth = 104, allocatableWidth = 76;

private:
    void render();

    std::unique_ptr<NodePressureModel> model_;
    ContentCard* card_;
    QWidget* body_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::components::ui
