#include "Dorvane/components/ui/ChangePulse.h"

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/components/ui/AccessibilitySettings.h"
#include "Dorvane/components/ui/DesignTokens.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace dorvane::components::ui {

ChangePulse::ChangePulse(QWidget* content, std::optional<std::int64_t> trigger, QWidget* parent)
    : QWidget(parent), content_(content), trigger_(trigger), animation_(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(content_);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
}

qreal ChangePulse::opacityAfter(qint64 elapsedMs, bool reduceMotion)
{
    if (elapsedMs < 0 || elapsedMs >= fadeMs)
        return 0;
    if (reduceMotion)
        return peakOpacity;
    return peakOpacity * (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qreal(elapsedMs) / fadeMs));
}

void ChangePulse::setTrigger(std::optional<std::int64_t> trigger)
{
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    pulse();
}

void ChangePulse::pulse()
{
    ++pulses_;
    animation_->stop();
    // On at once; then either an ease-out fade or, with reduce motion, a hold and a cut.
    animation_->setStartValue(peakOpacity);
    animation_->setEndValue(0.0);
    animation_->setDuration(fadeMs);
    if (AccessibilitySettings::shared().reduceMotion()) {
        QEasingCurve hold;
        hold.setCustomType([](qreal progress) { return progress < 1.0 ? 0.0 : 1.0; });
        animation_->setEasingCurve(hold);
    } else {
        animation_->setEasingCurve(QEasingCurve::OutCubic);
    }
    opacity_ = peakOpacity;
    update();
    animation_->start();
}

void ChangePulse::paintEvent(QPaintEvent*)
{
    if (opacity_ <= 0)
        return;
    QPainter painter(this);
    QColor tint = DesignTokens::color(SystemColor::accent, palette());
    tint.setAlphaF(static_cast<float>(opacity_));
    painter.fillRect(rect(), tint);
}

} // namespace dorvane::components::ui
