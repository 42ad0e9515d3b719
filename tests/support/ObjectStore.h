// The object store: every object by resource and key, one global resourceVersion counter, a bounded
// history of changes for watches, and listeners told of each change while the store is locked.
#pragma once

#include "tests/support/TestApiServer.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

using ObjectPtr = std::shared_ptr<const boost::json::object>;

// The objects of one resource by key, each key knowing its rank: counting the objects after a key (a
// LIST page's remainingItemCount) costs O(log n), not a visit of each.
using ObjectIndex = __gnu_pbds::tree<std::string, ObjectPtr, std::less<std::string>, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;

enum class ChangeType { added, modified, deleted };

struct Change {
    std::uint64_t resourceVersion = 0;
    ChangeType type = ChangeType::added;
    ResourceId id;
    std::string namespaceName;
    ObjectPtr object;     // after the change (for a delete: the last state)
    ObjectPtr previous;   // before it (none for an add)
};

class ObjectStore {
public:
    using Listener = std::function<void(const Change&)>;

    // Holds the store's lock for a read-check-write sequence.
    class Transaction {
    public:
        explicit Transaction(ObjectStore& store) : store_(store), lock_(store.mutex_) {}
        ObjectPtr get(const ResourceId& id, const std::string& ns, const std::string& name) const;
        // Objects in key order after `startAfter` (a key as `keyOf` makes).
        std::vector<ObjectPtr> list(const ResourceId& id, const std::string& ns, const std::string& startAfter = {}) const;
        // Calls `visit` with the objects in key order after `startAfter` until it returns false; copies none.
        void visit(const ResourceId& id, const std::string& ns, const std::string& startAfter,
                   const std::function<bool(const ObjectPtr&)>& visit) const;
        std::size_t count(const ResourceId& id, const std::string& ns) const;
        // The objects in `ns` (everywhere when empty) whose key comes after `key`, in O(log n).
        std::size_t countAfter(const ResourceId& id, const std::string& ns, const std::string& key) const;
        // The first object whose key comes after `key`, wrapping round to the first; null when none.
        ObjectPtr after(const ResourceId& id, const std::string& key) const;
        // Stores the object with the next resourceVersion written into its metadata.
        ObjectPtr put(const ResourceId& id, const std::string& ns, const std::string& name, boost::json::object object);
        ObjectPtr erase(const ResourceId& id, const std::string& ns, const std::string& name);
        std::uint64_t resourceVersion() const { return store_.version_; }
        // The next version, without storing anything (a dry run's answer).
        std::uint64_t peekNextVersion() const { return store_.version_ + 1; }
        std::uint64_t compactedVersion() const { return store_.compacted_; }
        std::vector<ResourceId> resources() const;

    private:
        ObjectStore& store_;
        std::unique_lock<std::mutex> lock_;
    };

    static std::string keyOf(const std::string& ns, const std::string& name) {
        return ns.empty() ? name : ns + "/" + name;
    }

    struct WatchStart {
        bool expired = false;
        std::uint64_t oldest = 0;
        std::vector<Change> backlog;     // changes after the requested version
        std::vector<ObjectPtr> current;  // every object, when no version was given
        std::uint64_t resourceVersion = 0;
    };
    // Atomically collects what a watch from `fromVersion` must replay and registers `listener`
    // for later changes of that resource (in `ns`, or everywhere when empty).
    std::uint64_t subscribe(const ResourceId& id, const std::string& ns, std::optional<std::uint64_t> fromVersion,
                            Listener listener, WatchStart& start);
    void unsubscribe(std::uint64_t token);
    std::size_t subscribers() const;

    void setHistoryWindow(std::size_t changes);
    std::uint64_t resourceVersion() const;

private:
    void record(Change change);

    mutable std::mutex mutex_;
    std::map<ResourceId, ObjectIndex> objects_;
    std::uint64_t version_ = 1;
    std::uint64_t compacted_ = 0;
    std::size_t window_ = 100000;
    std::deque<Change> history_;
    struct Subscription {
        ResourceId id;
        std::string ns;
        Listener listener;
    };
    std::map<std::uint64_t, Subscription> subscriptions_;
    std::uint64_t nextToken_ = 1;
};

}  // namespace kubetest
