// The watcher a workspace pane shows, renewed when the session's multiplexer has been reset.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dorvane::watch {

class WatchPaneSubscription {
public:
    using Acquire = std::function<std::shared_ptr<ResourceWatcher>()>; // none while the session has no client
    using Release = std::function<void(const std::shared_ptr<ResourceWatcher>&)>;

    // Keeps the held watcher while `generation` is the one it was acquired in; otherwise acquires
    // the new one first, then releases the old one. An acquire that gives none changes nothing.
    void update(std::int64_t generation, const Acquire& acquire, const Release& release);

    const std::shared_ptr<ResourceWatcher>& watcher() const { return watcher_; }
    const std::optional<std::int64_t>& generation() const { return generation_; }
    // The pane writes these directly when it drops its list.
    void setWatcher(std::shared_ptr<ResourceWatcher> watcher);
    void setGeneration(std::optional<std::int64_t> generation);

    boost::signals2::signal<void()> watcherChanged; // on every assignment
    boost::signals2::signal<void()> generationChanged;

private:
    std::shared_ptr<ResourceWatcher> watcher_;
    std::optional<std::int64_t> generation_;
};

} // namespace dorvane::watch
