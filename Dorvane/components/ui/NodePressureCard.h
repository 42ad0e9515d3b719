// The "Scheduling pressure" card of one node: what its pods request against what it can allocate,
// beside its live usage while the metrics API is available.
#pragma once

#include "Dorvane/components/NodePressureModel.h"
#include "Dorvane/components/ui/LiveContentCard.h"

#include <memory>

namespace dorvane::components::ui {

class NodePressureCard : public LiveContentCard {
    Q_OBJECT
public:
    NodePressureCard(MetricsPollSource source, std::string nodeName,
                     NodePressureModel::Allocatable allocatable, QWidget* parent = nullptr,
                     NodePressureModel::SleepFunction sleep = {});
    ~NodePressureCard() override;

    const NodePressureModel& model() const { return *model_; }

    static constexpr int labelWidth = 52, requestedWidth = 104, liveWidth = 104, allocatableWidth = 76;

private:
    void render() override;

    std::unique_ptr<NodePressureModel> model_;
};

} // namespace dorvane::components::ui
