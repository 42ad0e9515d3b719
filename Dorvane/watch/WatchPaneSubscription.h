// The watcher a workspace pane shows, renewed when the session's multiplexer has been reset.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"
#include "Dorvane/watch/WatchMultiplexer.h"
#include "Platform/async/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dorvane::watch {

class WatchPaneSubscription {
public:
    using Acquire = std::function<WatchMultiplexer::Lease()>; // empty while the session has no client

    // Keeps the held lease while `generation` is the one it was acquired in; otherwise acquires the
    // new one first, then lets go of the old one. An acquire that gives none changes nothing.
    void update(std::int64_t generation, const Acquire& acquire);

    const std::shared_ptr<ResourceWatcher>& watcher() const { return lease_.get(); }
    const std::optional<std::int64_t>& generation() const { return generation_; }
    // The pane drops its list: lets go of the watcher and forgets the generation.
    void clear();
    // A pane that wants a renewal at its next update forgets the generation alone.
    void setGeneration(std::optional<std::int64_t> generation);

    async::Signal<void()> watcherChanged; // on every assignment
    async::Signal<void()> generationChanged;

private:
    void setLease(WatchMultiplexer::Lease lease);

    WatchMultiplexer::Lease lease_;
    std::optional<std::int64_t> generation_;
};

} // namespace dorvane::watch
