#include "Dorvane/tables/ui/RowChangePulses.h"

#include "Dorvane/components/ui/AccessibilitySettings.h"
#include "Dorvane/components/ui/ChangePulse.h"

namespace dorvane::tables::ui {

using components::ui::ChangePulse;

RowChangePulses::RowChangePulses(QObject* parent) : QObject(parent)
{
    clock_.start();
    timer_.setInterval(frameMs);
    connect(&timer_, &QTimer::timeout, this, &RowChangePulses::advance);
}

void RowChangePulses::start(const std::string& id)
{
    started_.insert_or_assign(id, clock_.elapsed());
    if (!timer_.isActive())
        timer_.start();
}

qreal RowChangePulses::opacity(std::string_view id) const
{
    if (started_.empty())
        return 0;
    const auto found = started_.find(std::string(id));
    if (found == started_.end())
        return 0;
    return ChangePulse::opacityAfter(clock_.elapsed() - found->second,
                                     components::ui::AccessibilitySettings::shared().reduceMotion());
}

void RowChangePulses::clear()
{
    started_.clear();
    timer_.stop();
}

void RowChangePulses::advance()
{
    const qint64 now = clock_.elapsed();
    std::erase_if(started_, [now](const auto& entry) { return now - entry.second >= ChangePulse::fadeMs; });
    if (started_.empty())
        timer_.stop();
    Q_EMIT frame();
}

} // namespace dorvane::tables::ui
