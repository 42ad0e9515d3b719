// The "Live usage" card of one pod or node: a chart and the latest value for CPU and memory, and
// how many samples it holds since when. It is there only while the metrics API is available.
#pragma once

#include "Dorvane/components/MetricsSparklineModel.h"
#include "Dorvane/components/ui/LiveContentCard.h"

#include <memory>

class QVBoxLayout;

namespace dorvane::components::ui {

class MetricsSparklineCard : public LiveContentCard {
    Q_OBJECT
public:
    MetricsSparklineCard(MetricsPollSource source, MetricsSparklineModel::Target target,
                         QWidget* parent = nullptr,
                         MetricsSparklineModel::Environment environment = MetricsSparklineModel::Environment::standard());
    ~MetricsSparklineCard() override;

    const MetricsSparklineModel& model() const { return *model_; }

private:
    void render() override;

    std::unique_ptr<MetricsSparklineModel> model_;
    bool hiddenForMetrics_ = false;
};

} // namespace dorvane::components::ui
