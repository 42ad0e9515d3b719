/*
 * Shares one resource watcher among callers that ask for the same kind, namespace and selectors.
 * Acquiring finds or starts the entry for a key and hands out a lease; the last release starts a
 * timed linger on the main executor instead of stopping the watcher at once. An acquire within
 * that time cancels the linger and keeps the watcher, while its expiry stops the watcher and drops
 * the entry. A reset stops and drops all entries, and leases from before it no longer count.
 */
#include "Dorvane/watch/WatchMultiplexer.h"

#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <functional>

namespace dorvane::watch {
namespace {

// Mixing in the shifted seed makes the order matter, so equal texts in two fields don't cancel out
// as under a bare xor.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

void combineOptional(std::size_t& seed, const std::optional<std::string>& text)
{
    // Absent text adds 0 and empty text adds 1 and then its own hash, so the two feed the hash
    // differently.
    combine(seed, text.has_value());
    if (text)
        combine(seed, std::hash<std::string>{}(*text));
}

} // namespace

std::size_t WatchMultiplexer::KeyHash::operator()(const Key& key) const
{
    std::size_t seed = std::hash<std::string>{}(key.kindID);
    combineOptional(seed, key.namespaceName);
    combineOptional(seed, key.labelSelector);
    combineOptional(seed, key.fieldSelector);
    return seed;
}

WatchMultiplexer::WatchMultiplexer(PassKey, const ResourceWatcher::Environment& environment)
    : environment_(environment), lingerTasks_(async::mainExecutor())
{
}

// Leases hold the multiplexer weakly, so no holder keeps it; its watchers may outlive it in their
// holders' hands, but nothing of them keeps running.
WatchMultiplexer::~WatchMultiplexer()
{
    for (auto& [key, entry] : entries_)
        entry->watcher->stop();
}

std::shared_ptr<WatchMultiplexer> WatchMultiplexer::create(const ResourceWatcher::Environment& environment)
{
    return std::make_shared<WatchMultiplexer>(PassKey{}, environment);
}

WatchMultiplexer::Key WatchMultiplexer::keyFor(const client::ResourceKind& kind,
                                               const std::optional<std::string>& namespaceName,
                                               const std::optional<std::string>& labelSelector,
                                               const std::optional<std::string>& fieldSelector)
{
    // For a kind that is not namespaced, asking with "default" or with no namespace gives the same
    // key, hence one shared watcher.
    return {kind.id(), kind.namespaced ? namespaceName : std::nullopt, labelSelector, fieldSelector};
}

WatchMultiplexer::Lease WatchMultiplexer::acquire(const client::ResourceKind& kind,
                                                  const std::optional<std::string>& namespaceName,
                                                  const std::optional<std::string>& labelSelector,
                                                  const std::optional<std::string>& fieldSelector,
                                                  std::shared_ptr<WatchClient> client)
{
    const Key key = keyFor(kind, namespaceName, labelSelector, fieldSelector);
    if (auto found = entries_.find(key); found != entries_.end()) {
        auto& entry = *found->second;
        // A linger left pending would stop the watcher under its new holder.
        cancelLinger(entry);
        ++entry.refCount;
        // A watcher stopped by someone else starts again; any other state (gone too) is kept.
        if (entry.watcher->state().kind() == ResourceWatcher::State::Case::idle)
            entry.watcher->start(std::move(client), kind, namespaceName, labelSelector, fieldSelector);
        return lease(entry.watcher);
    }
    auto entry = std::make_shared<Entry>();
    entry->watcher = ResourceWatcher::create(environment_);
    entries_.emplace(key, entry);
    entriesChanged();
    entry->watcher->start(std::move(client), kind, namespaceName, labelSelector, fieldSelector);
    return lease(entry->watcher);
}

WatchMultiplexer::Lease WatchMultiplexer::lease(const std::shared_ptr<ResourceWatcher>& watcher)
{
    return Lease(watcher, [weak = weak_from_this(), watcher] {
        if (auto self = weak.lock())
            self->release(watcher);
    });
}

void WatchMultiplexer::release(const std::shared_ptr<ResourceWatcher>& watcher)
{
    // The match is by watcher, not key, so a lease that outlived a reset changes nothing, even if
    // its key was acquired anew.
    for (auto& [key, entry] : entries_) {
        if (entry->watcher != watcher)
            continue;
        // With two leases, the first release goes from 2 to 1 and returns; the second reaches 0
        // and begins the linger.
        if (--entry->refCount > 0)
            return;
        cancelLinger(*entry);
        entry->lingerTask = lingerTasks_.spawn(linger(weak_from_this(), entry, key, environment_.clock), "watch linger");
        return;
    }
}

boost::asio::awaitable<void> WatchMultiplexer::linger(async::WeakOwner<WatchMultiplexer> weak,
                                                      std::shared_ptr<Entry> entry, Key key, async::Clock clock)
{
    // Fetched before the sleep so that a cancelled linger can be told from a failed sleep
    // afterwards.
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    try {
        co_await clock.sleep(lingerDuration);
    } catch (...) {
        async::ignoreFailure("a linger cut short stops the watcher unless cancelled");
    }
    // A cancelled task must not touch the entry, which may be leased again or hold a newer linger.
    if (async::isCancelled(cancellation))
        co_return;
    entry->watcher->stop();
    auto self = weak.lock();
    if (!self)
        co_return;
    entry->lingerTask.reset();
    auto found = self->entries_.find(key);
    // Erases only its own entry, as the key may by now belong to a newer one.
    if (found != self->entries_.end() && found->second == entry) {
        self->entries_.erase(found);
        self->entriesChanged();
    }
}

void WatchMultiplexer::reset()
{
    ++generation_;
    generationChanged();
    for (auto& [key, entry] : entries_) {
        cancelLinger(*entry);
        // Cancels the loop and the pending publication and sets idle; the rows stay.
        entry->watcher->stop();
    }
    // Old leases keep their stopped watchers; the next acquire of a key makes a new one.
    entries_.clear();
    entriesChanged();
}

void WatchMultiplexer::cancelLinger(Entry& entry)
{
    if (entry.lingerTask) {
        lingerTasks_.cancel(*entry.lingerTask);
        entry.lingerTask.reset();
    }
}

std::optional<std::int64_t> WatchMultiplexer::referenceCount(const Key& key) const
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    // A lingering entry gives 0, an unknown key none.
    return found->second->refCount;
}

bool WatchMultiplexer::isLingering(const Key& key) const
{
    auto found = entries_.find(key);
    return found != entries_.end() && found->second->lingerTask.has_value();
}

} // namespace dorvane::watch
