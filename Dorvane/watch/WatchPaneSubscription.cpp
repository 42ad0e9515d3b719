#include "Dorvane/watch/WatchPaneSubscription.h"

namespace dorvane::watch {

void WatchPaneSubscription::update(std::int64_t generation, const Acquire& acquire)
{
    if (lease_ && generation_ && *generation_ == generation)
        return;
    auto fresh = acquire();
    if (!fresh)
        return;
    // Moved in over the old lease, which goes only then: a switch to the same key keeps its watcher.
    setLease(std::move(fresh));
    setGeneration(generation);
}

void WatchPaneSubscription::clear()
{
    setLease({});
    setGeneration(std::nullopt);
}

void WatchPaneSubscription::setLease(WatchMultiplexer::Lease lease)
{
    lease_ = std::move(lease);
    watcherChanged();
}

void WatchPaneSubscription::setGeneration(std::optional<std::int64_t> generation)
{
    if (generation == generation_)
        return;
    generation_ = generation;
    generationChanged();
}

} // namespace dorvane::watch
