// The "Live usage" card of one pod or node: a chart and the latest value for CPU and memory, and
// how many samples it holds since when. It is there only while the metrics API is available.
#pragma once

#include "Dorvane/components/MetricsSparklineModel.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace dorvane::components::ui {

class ContentCard;

class MetricsSparklineCard : public QWidget {
    Q_OBJECT
public:
    MetricsSparklineCard(std::shared_ptr<ClusterSession> session, MetricsSparklineModel::Target target,
                         QWidget* parent = nullptr,
                         MetricsSparklineModel::Environment environment = MetricsSparklineModel::Environment::standard());
    ~MetricsSparklineCard() override;

    const MetricsSparklineModel& model() const { return *model_; }

private:
    void render();

    std::unique_ptr<MetricsSparklineModel> model_;
    ContentCard* card_;
    QWidget* body_ = nullptr;
    bool hiddenForMetrics_ = false;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::components::ui
