// Shares one resource watcher per kind, namespace and selectors among every view of a session, keeps
// it running 20 s after its last holder lets go, and drops them all at a reset.
//
// Main thread only. A holder keeps the lease `acquire` returns for as long as it shows the watcher;
// dropping the lease lets go. The multiplexer's destructor stops every watcher it still shares.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/Lease.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace dorvane::watch {

class WatchMultiplexer final : public std::enable_shared_from_this<WatchMultiplexer> {
public:
    struct Key {
        std::string kindID;
        std::optional<std::string> namespaceName; // always none for a cluster-scoped kind
        std::optional<std::string> labelSelector; // none and "" are different keys
        std::optional<std::string> fieldSelector;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    static constexpr async::Clock::Duration lingerDuration = std::chrono::seconds(20);

    /// One holder's share of a watcher; it lets go of nothing once the multiplexer has gone or has
    /// been reset since.
    using Lease = async::Lease<ResourceWatcher>;

    static std::shared_ptr<WatchMultiplexer> create(
        const ResourceWatcher::Environment& environment = ResourceWatcher::Environment::standard());
    ~WatchMultiplexer();
    WatchMultiplexer(const WatchMultiplexer&) = delete;
    WatchMultiplexer& operator=(const WatchMultiplexer&) = delete;

    // A lease on the shared watcher of the key, started when new or when it was stopped. Never fails.
    Lease acquire(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                  const std::optional<std::string>& labelSelector, const std::optional<std::string>& fieldSelector,
                  std::shared_ptr<WatchClient> client);
    // Stops every watcher now (their rows stay) and forgets them; raises the generation.
    void reset();

    std::int64_t generation() const { return generation_; }
    std::size_t entryCount() const { return entries_.size(); }
    bool holds(const Key& key) const { return entries_.count(key) != 0; }
    // The holder count of the key, or none when the key has no entry.
    std::optional<std::int64_t> referenceCount(const Key& key) const;
    bool isLingering(const Key& key) const;
    static Key keyFor(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                      const std::optional<std::string>& labelSelector,
                      const std::optional<std::string>& fieldSelector);

    async::Signal<void()> entriesChanged;
    async::Signal<void()> generationChanged;

private:
    struct PassKey {};

public:
    WatchMultiplexer(PassKey, const ResourceWatcher::Environment& environment);

private:
    struct Entry {
        std::shared_ptr<ResourceWatcher> watcher;
        std::int64_t refCount = 1;
        std::optional<async::OwnedTasks::TaskId> lingerTask;
    };
    void cancelLinger(Entry& entry);
    Lease lease(const std::shared_ptr<ResourceWatcher>& watcher);
    // A watcher the multiplexer does not hold (any more) is ignored.
    void release(const std::shared_ptr<ResourceWatcher>& watcher);

    static boost::asio::awaitable<void> linger(async::WeakOwner<WatchMultiplexer> weak, std::shared_ptr<Entry> entry,
                                               Key key, async::Clock clock);

    ResourceWatcher::Environment environment_;
    std::unordered_map<Key, std::shared_ptr<Entry>, KeyHash> entries_;
    std::int64_t generation_ = 0;
    async::OwnedTasks lingerTasks_; // last: cancelled first
};

} // namespace dorvane::watch
