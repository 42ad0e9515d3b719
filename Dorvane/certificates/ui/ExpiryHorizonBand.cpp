#include "Dorvane/certificates/ui/ExpiryHorizonBand.h"

#include "Dorvane/certificates/ui/CertificateWidgets.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace dorvane::certificates::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr int gap = 4;

SystemColor bandColor(CertExpiryBand band)
{
    switch (band) {
    case CertExpiryBand::expired:
    case CertExpiryBand::critical: return SystemColor::red;
    case CertExpiryBand::warning: return SystemColor::orange;
    default: return SystemColor::green;
    }
}

std::string dateText(kube::Timestamp time) { return certificateDateText(time).toStdString(); }

} // namespace

ExpiryHorizonBand::ExpiryHorizonBand(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void ExpiryHorizonBand::setRecords(std::vector<CertRecord> records, kube::Timestamp now)
{
    records_ = std::move(records);
    now_ = now;
    horizon_ = ExpiryHorizon::of(records_, now_);
    setAccessibleName(summaryText());
    update();
}

std::vector<ExpiryHorizon::Marker> ExpiryHorizonBand::markers() const
{
    return horizon_.markers(double(width()), now_, dateText);
}

QString ExpiryHorizonBand::summaryText() const { return qs(horizon_.summaryText()); }

QSize ExpiryHorizonBand::sizeHint() const
{
    return {480, int(ExpiryHorizon::stripHeight + gap + ExpiryHorizon::scaleHeight)};
}

QSize ExpiryHorizonBand::minimumSizeHint() const { return {160, sizeHint().height()}; }

void ExpiryHorizonBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double zone = ExpiryHorizon::expiredZone(w);
    const auto& pal = palette();

    QColor zoneFill = DesignTokens::color(SystemColor::quaternary, pal);
    zoneFill.setAlphaF(zoneFill.alphaF() * 0.4);
    QPainterPath zonePath;
    zonePath.addRoundedRect(QRectF(0, 0, zone, ExpiryHorizon::stripHeight), 2, 2);
    painter.fillPath(zonePath, zoneFill);
    painter.fillRect(QRectF(zone, 0, 1, ExpiryHorizon::stripHeight), DesignTokens::color(SystemColor::tertiary, pal));
    for (const auto& marker : markers()) {
        QColor fill = DesignTokens::color(bandColor(marker.band), pal);
        fill.setAlphaF(0.85);
        QPainterPath path;
        path.addRoundedRect(QRectF(marker.x, marker.y, ExpiryHorizon::markerWidth, ExpiryHorizon::markerHeight), 1, 1);
        painter.fillPath(path, fill);
    }

    painter.setFont(DesignTokens::caption2());
    const double top = ExpiryHorizon::stripHeight + gap;
    const auto labels = horizon_.scale(w);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool beyond = i == 4;
        painter.setPen(DesignTokens::color(beyond ? SystemColor::quaternary : SystemColor::tertiary, pal));
        painter.drawText(QRectF(labels[i].x, top, 120, ExpiryHorizon::scaleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         qs(labels[i].text));
    }
}

bool ExpiryHorizonBand::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = help->pos();
        for (const auto& marker : markers()) {
            const QRectF area(marker.x - 2, marker.y, ExpiryHorizon::markerWidth + 4, ExpiryHorizon::markerHeight);
            if (area.contains(at)) {
                QToolTip::showText(help->globalPos(), qs(marker.help), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace dorvane::certificates::ui
