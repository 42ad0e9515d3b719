#include "Dorvane/components/ui/LocaleDateText.h"

#include <QDateTime>
#include <QLocale>

#include <chrono>

namespace dorvane::components::ui {

QString localeDateText(kube::Timestamp time)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace dorvane::components::ui
