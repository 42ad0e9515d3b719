// The ring of the pods card: one sector per health step in its colour, the angle in proportion to
// its pods, and the total in the centre. Colours are read from the palette at paint time.
#pragma once

#include "Dorvane/dashboard/NamespacePodsModel.h"

#include <QWidget>

#include <vector>

namespace dorvane::dashboard::ui {

class PodsRingChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 108;
    static constexpr double innerRatio = 0.62;
    static constexpr double sectorInset = 1.5; // along the outer edge, between two sectors
    static constexpr double cornerRadius = 2;

    explicit PodsRingChart(std::vector<NamespacePodsModel::Bucket> buckets, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<NamespacePodsModel::Bucket> buckets_;
};

} // namespace dorvane::dashboard::ui
