#include "Dorvane/dashboard/ui/RestartCellsStrip.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <chrono>

namespace dorvane::dashboard::ui {

using components::SystemColor;
using components::ui::DesignTokens;

namespace {

std::string shortTime(RestartHeatmapModel::Time time)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(milliseconds).time(), QLocale::ShortFormat).toStdString();
}

} // namespace

RestartCellsStrip::RestartCellsStrip(const RestartHeatmapModel::Row& row, std::int64_t maxCount,
                                     RestartHeatmapModel::Time windowStart, QWidget* parent)
    : QWidget(parent), row_(row), maxCount_(maxCount), windowStart_(windowStart)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cellHeight);
}

QRectF RestartCellsStrip::cellRect(std::size_t index) const
{
    const double count = double(RestartHeatmapModel::cellCount);
    const double cell = (width() - spacing * (count - 1)) / count;
    return {double(index) * (cell + spacing), 0, std::max(cell, 1.0), double(cellHeight)};
}

std::optional<std::size_t> RestartCellsStrip::cellAt(QPoint point) const
{
    for (std::size_t i = 0; i < RestartHeatmapModel::cellCount; ++i)
        if (cellRect(i).contains(point))
            return i;
    return std::nullopt;
}

QString RestartCellsStrip::cellHelp(std::size_t index) const
{
    return QString::fromStdString(RestartHeatmapModel::cellHelp(windowStart_, index, row_.buckets.at(index), shortTime));
}

bool RestartCellsStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto index = cellAt(help->pos()))
            QToolTip::showText(help->globalPos(), cellHelp(*index), this, cellRect(*index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void RestartCellsStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < RestartHeatmapModel::cellCount; ++i) {
        const auto style = RestartHeatmapModel::cellStyle(row_.buckets[i], maxCount_);
        QColor fill = DesignTokens::color(style.empty ? SystemColor::quaternary : SystemColor::primary, palette());
        fill.setAlphaF(fill.alphaF() * float(style.opacity));
        QPainterPath path;
        path.addRoundedRect(cellRect(i), 2, 2);
        painter.fillPath(path, fill);
    }
}

} // namespace dorvane::dashboard::ui
