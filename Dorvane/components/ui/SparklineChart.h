// The small chart of one metric of the live usage card: the area under the curve, the curve, and a
// dot on the newest point, scaled from 0 to the history's upper bound, without axes.
#pragma once

#include "Dorvane/components/SparklineHistory.h"

#include <QWidget>

namespace dorvane::components::ui {

class SparklineChart : public QWidget {
    Q_OBJECT
public:
    explicit SparklineChart(QWidget* parent = nullptr);

    static constexpr int chartHeight = 32;

    void setPoints(std::vector<SparklineHistory::ChartPoint> points);
    /// Where each point is drawn in the widget, in pixels.
    std::vector<QPointF> drawnPoints() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SparklineHistory::ChartPoint> points_;
};

} // namespace dorvane::components::ui
