// A thin bar of how full a resource is: the requested share as a fill (never narrower than 8) and
// the live share as a tick, both clamped to the bar.
#pragma once

#include <QWidget>

#include <optional>

namespace dorvane::components::ui {

class CapacityBar : public QWidget {
    Q_OBJECT
public:
    CapacityBar(std::optional<double> fraction, std::optional<double> tick, QWidget* parent = nullptr);

    static constexpr int barHeight = 8;
    static constexpr int minimumFill = 8;

    /// The fill's and the tick's rectangles at the current width; none when absent.
    std::optional<QRectF> fillRect() const;
    std::optional<QRectF> tickRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> fraction_;
    std::optional<double> tick_;
};

} // namespace dorvane::components::ui
