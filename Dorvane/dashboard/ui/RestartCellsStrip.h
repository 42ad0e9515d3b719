// The 24 cells of one heat map row: rounded cells sharing the width, each filled by its count's
// style and carrying its own tooltip.
#pragma once

#include "Dorvane/dashboard/RestartHeatmapModel.h"

#include <QWidget>

namespace dorvane::dashboard::ui {

class RestartCellsStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int cellHeight = 12;
    static constexpr int spacing = 2;

    RestartCellsStrip(const RestartHeatmapModel::Row& row, std::int64_t maxCount, RestartHeatmapModel::Time windowStart,
                      QWidget* parent = nullptr);

    /// The tooltip of the cell at `index`.
    QString cellHelp(std::size_t index) const;
    /// The cell under a point of the strip; none in a gap.
    std::optional<std::size_t> cellAt(QPoint point) const;

    QSize sizeHint() const override { return {24 * 8, cellHeight}; }
    QSize minimumSizeHint() const override { return {24 * 3, cellHeight}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF cellRect(std::size_t index) const;

    RestartHeatmapModel::Row row_;
    std::int64_t maxCount_;
    RestartHeatmapModel::Time windowStart_;
};

} // namespace dorvane::dashboard::ui
