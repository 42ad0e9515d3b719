#include "Sorinex/engine/EngineApp.h"

#include "Sorinex/engine/EngineSurface.h"

#include <algorithm>

namespace sorinex::engine {

std::unique_ptr<EngineApp> EngineApp::create(HostCallbacks callbacks, const EngineConfig* config)
{
    if (!config)
        return nullptr;
    return std::unique_ptr<EngineApp>(new EngineApp(std::move(callbacks), config->clone()));
}

EngineApp::EngineApp(HostCallbacks callbacks, std::unique_ptr<EngineConfig> config)
    : callbacks_(std::move(callbacks)), config_(std::move(config))
{
}

EngineApp::~EngineApp()
{
    for (auto* surface : surfaces_)
        surface->appGone();
}

void EngineApp::tick()
{
    // Actions a callback queues now wait for the next tick, so one tick always ends.
    auto pending = std::move(actions_);
    actions_.clear();
    for (const auto& action : pending) {
        if (callbacks_.action)
            callbacks_.action(*this, action);
    }
}

void EngineApp::setFocus(bool focused)
{
    if (focused_ == focused)
        return;
    focused_ = focused;
    for (auto* surface : surfaces_)
        surface->refresh();
}

void EngineApp::queueAction(Action action)
{
    bool wasEmpty = actions_.empty();
    actions_.push_back(std::move(action));
    if (wasEmpty && callbacks_.wakeup)
        callbacks_.wakeup(callbacks_.userdata);
}

void EngineApp::attach(EngineSurface* surface)
{
    surfaces_.push_back(surface);
}

void EngineApp::detach(EngineSurface* surface)
{
    std::erase(surfaces_, surface);
    std::erase_if(actions_, [&](const Action& action) { return action.surfaceUserdata == surface->userdata(); });
}

} // namespace sorinex::engine
