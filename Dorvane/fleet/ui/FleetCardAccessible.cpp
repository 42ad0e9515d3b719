#include "Dorvane/fleet/ui/FleetCardAccessible.h"

#include "Dorvane/fleet/ui/FleetContextCard.h"

namespace dorvane::fleet::ui {

FleetCardAccessible::FleetCardAccessible(FleetContextCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

void FleetCardAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* card = qobject_cast<FleetContextCard*>(object))
                return new FleetCardAccessible(card);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

FleetContextCard* FleetCardAccessible::card() const { return static_cast<FleetContextCard*>(widget()); }

QStringList FleetCardAccessible::actionNames() const
{
    return {pressAction(), QString::fromLatin1(reprobeAction), QString::fromLatin1(removeAction)};
}

void FleetCardAccessible::doAction(const QString& actionName)
{
    const auto& actions = card()->actions();
    auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    if (actionName == pressAction())
        run(actions.open);
    else if (actionName == QLatin1String(reprobeAction))
        run(actions.reprobe);
    else if (actionName == QLatin1String(removeAction))
        run(actions.remove);
}

QStringList FleetCardAccessible::keyBindingsForAction(const QString&) const { return {}; }

} // namespace dorvane::fleet::ui
