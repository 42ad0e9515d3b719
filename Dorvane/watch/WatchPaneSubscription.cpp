#include "Dorvane/watch/WatchPaneSubscription.h"

namespace dorvane::watch {

void WatchPaneSubscription::update(std::int64_t generation, const Acquire& acquire, const Release& release)
{
    if (watcher_ && generation_ && *generation_ == generation)
        return;
    auto fresh = acquire();
    if (!fresh)
        return;
    // A switch to the same key never lets the count touch zero: acquire first, then release.
    if (watcher_)
        release(watcher_);
    setWatcher(std::move(fresh));
    setGeneration(generation);
}

void WatchPaneSubscription::setWatcher(std::shared_ptr<ResourceWatcher> watcher)
{
    watcher_ = std::move(watcher);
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
