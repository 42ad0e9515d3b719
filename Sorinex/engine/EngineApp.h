// The engine's application: the host callbacks and the configuration every surface starts from,
// the application focus, and the actions surfaces queue for the host's next tick.
#pragma once

#include "Sorinex/engine/EngineConfig.h"
#include "Sorinex/engine/HostCallbacks.h"

#include <deque>
#include <memory>
#include <vector>

namespace sorinex::engine {

class EngineSurface;

class EngineApp {
public:
    // "app new": none without a configuration.
    static std::unique_ptr<EngineApp> create(HostCallbacks callbacks, const EngineConfig* config);
    ~EngineApp();
    EngineApp(const EngineApp&) = delete;
    EngineApp& operator=(const EngineApp&) = delete;

    // "app tick": hands queued actions to the host.
    void tick();
    // "app set focus": whether the host application is active.
    void setFocus(bool focused);
    bool isFocused() const { return focused_; }

    const HostCallbacks& callbacks() const { return callbacks_; }
    const EngineConfig& config() const { return *config_; }
    // "app update config": what surfaces created from now on start from.
    void updateConfig(const EngineConfig& config) { config_ = config.clone(); }

    // Called by surfaces.
    void queueAction(Action action);
    void attach(EngineSurface* surface);
    void detach(EngineSurface* surface);

private:
    EngineApp(HostCallbacks callbacks, std::unique_ptr<EngineConfig> config);

    HostCallbacks callbacks_;
    std::unique_ptr<EngineConfig> config_;
    std::deque<Action> actions_;
    std::vector<EngineSurface*> surfaces_;
    bool focused_ = true;
};

} // namespace sorinex::engine
