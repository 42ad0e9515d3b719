#include "Dorvane/components/ui/AgeText.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/ui/DesignTokens.h"

#include <QTimer>

namespace dorvane::components::ui {

AgeText::AgeText(kube::Timestamp since, std::optional<kube::Timestamp> now, Clock clock, QWidget* parent)
    : TokenLabel(QString(), DesignTokens::captionDigits(), SystemColor::secondary, parent), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); };
    setMoment(since, now);
}

void AgeText::setMoment(kube::Timestamp since, std::optional<kube::Timestamp> now)
{
    since_ = since;
    now_ = now;
    if (now_) {
        delete timer_;
        timer_ = nullptr;
    } else if (timer_ == nullptr) {
        timer_ = new QTimer(this);
        timer_->setInterval(refreshIntervalMs);
        connect(timer_, &QTimer::timeout, this, &AgeText::refresh);
        timer_->start();
    }
    refresh();
}

void AgeText::refresh()
{
    const QString text = QString::fromStdString(formatAge(since_, now_ ? *now_ : clock_()));
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text);
    }
}

} // namespace dorvane::components::ui
