#include "Dorvane/helm/ui/HelmDateText.h"

#include "Dorvane/components/ui/LocaleDateText.h"

#include <QDateTime>
#include <QLocale>

namespace dorvane::helm::ui {

std::string abbreviatedDateText(kube::Timestamp time)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    const QLocale locale;
    return (locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ') +
            locale.toString(local.time(), QLocale::ShortFormat))
        .toStdString();
}

std::string numericDateText(kube::Timestamp time) { return components::ui::localeDateText(time).toStdString(); }

} // namespace dorvane::helm::ui
