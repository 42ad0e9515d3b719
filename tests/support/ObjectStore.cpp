#include "tests/support/ObjectStore.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {

ObjectPtr ObjectStore::Transaction::get(const ResourceId& id, const std::string& ns, const std::string& name) const {
    auto resource = store_.objects_.find(id);
    if (resource == store_.objects_.end()) return nullptr;
    auto found = resource->second.find(keyOf(ns, name));
    return found == resource->second.end() ? nullptr : found->second;
}

std::vector<ObjectPtr> ObjectStore::Transaction::list(const ResourceId& id, const std::string& ns,
                                                      const std::string& startAfter) const {
    std::vector<ObjectPtr> out;
    visit(id, ns, startAfter, [&](const ObjectPtr& object) {
        out.push_back(object);
        return true;
    });
    return out;
}

void ObjectStore::Transaction::visit(const ResourceId& id, const std::string& ns, const std::string& startAfter,
                                     const std::function<bool(const ObjectPtr&)>& visit) const {
    auto resource = store_.objects_.find(id);
    if (resource == store_.objects_.end()) return;
    const auto& items = resource->second;
    std::string prefix = ns.empty() ? std::string() : ns + "/";
    auto it = startAfter.empty() ? items.lower_bound(prefix) : items.upper_bound(startAfter);
    for (; it != items.end(); ++it) {
        if (!prefix.empty() && it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (!visit(it->second)) break;
    }
}

std::size_t ObjectStore::Transaction::count(const ResourceId& id, const std::string& ns) const {
    return countAfter(id, ns, {});
}

std::size_t ObjectStore::Transaction::countAfter(const ResourceId& id, const std::string& ns, const std::string& key) const {
    auto resource = store_.objects_.find(id);
    if (resource == store_.objects_.end()) return 0;
    const auto& items = resource->second;
    // A namespace's keys are those from "<ns>/" up to "<ns>0", '0' being the character after '/'.
    std::size_t first = ns.empty() ? 0 : items.order_of_key(ns + "/");
    std::size_t end = ns.empty() ? items.size() : items.order_of_key(ns + "0");
    // Keys up to and including `key` are those before the least string after it, `key` + '\0'.
    std::size_t upToKey = key.empty() ? 0 : items.order_of_key(key + std::string(1, '\0'));
    std::size_t from = std::max(first, upToKey);
    return end > from ? end - from : 0;
}

ObjectPtr ObjectStore::Transaction::after(const ResourceId& id, const std::string& key) const {
    auto resource = store_.objects_.find(id);
    if (resource == store_.objects_.end() || resource->second.empty()) return nullptr;
    auto it = resource->second.upper_bound(key);
    if (it == resource->second.end()) it = resource->second.begin();
    return it->second;
}

std::vector<ResourceId> ObjectStore::Transaction::resources() const {
    std::vector<ResourceId> out;
    for (const auto& [id, items] : store_.objects_)
        if (!items.empty()) out.push_back(id);
    return out;
}

ObjectPtr ObjectStore::Transaction::put(const ResourceId& id, const std::string& ns, const std::string& name,
                                        boost::json::object object) {
    std::uint64_t version = ++store_.version_;
    json::ensureObject(object, "metadata")["resourceVersion"] = std::to_string(version);
    auto stored = std::make_shared<const boost::json::object>(std::move(object));
    auto& slot = store_.objects_[id][keyOf(ns, name)];
    Change change{version, slot ? ChangeType::modified : ChangeType::added, id, ns, stored, slot};
    slot = stored;
    store_.record(std::move(change));
    return stored;
}

ObjectPtr ObjectStore::Transaction::erase(const ResourceId& id, const std::string& ns, const std::string& name) {
    auto resource = store_.objects_.find(id);
    if (resource == store_.objects_.end()) return nullptr;
    auto found = resource->second.find(keyOf(ns, name));
    if (found == resource->second.end()) return nullptr;
    ObjectPtr last = found->second;
    resource->second.erase(found);
    std::uint64_t version = ++store_.version_;
    // The DELETED event carries the last state at the deletion's own resourceVersion.
    boost::json::object copy = *last;
    json::ensureObject(copy, "metadata")["resourceVersion"] = std::to_string(version);
    auto final = std::make_shared<const boost::json::object>(std::move(copy));
    store_.record(Change{version, ChangeType::deleted, id, ns, final, last});
    return final;
}

void ObjectStore::record(Change change) {
    for (const auto& [token, subscription] : subscriptions_)
        if (subscription.id == change.id && (subscription.ns.empty() || subscription.ns == change.namespaceName))
            subscription.listener(change);
    history_.push_back(std::move(change));
    while (history_.size() > window_) {
        compacted_ = history_.front().resourceVersion;
        history_.pop_front();
    }
}

std::uint64_t ObjectStore::subscribe(const ResourceId& id, const std::string& ns,
                                     std::optional<std::uint64_t> fromVersion, Listener listener, WatchStart& start) {
    std::lock_guard lock(mutex_);
    start.resourceVersion = version_;
    start.oldest = compacted_ + 1;
    if (fromVersion) {
        if (*fromVersion < compacted_) {
            start.expired = true;
            return 0;
        }
        for (const auto& change : history_)
            if (change.resourceVersion > *fromVersion && change.id == id && (ns.empty() || change.namespaceName == ns))
                start.backlog.push_back(change);
    } else {
        auto resource = objects_.find(id);
        if (resource != objects_.end()) {
            std::string prefix = ns.empty() ? std::string() : ns + "/";
            for (auto it = resource->second.lower_bound(prefix); it != resource->second.end(); ++it) {
                if (!prefix.empty() && it->first.compare(0, prefix.size(), prefix) != 0) break;
                start.current.push_back(it->second);
            }
        }
    }
    std::uint64_t token = nextToken_++;
    subscriptions_.emplace(token, Subscription{id, ns, std::move(listener)});
    return token;
}

void ObjectStore::unsubscribe(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    subscriptions_.erase(token);
}

std::size_t ObjectStore::subscribers() const {
    std::lock_guard lock(mutex_);
    return subscriptions_.size();
}

void ObjectStore::setHistoryWindow(std::size_t changes) {
    std::lock_guard lock(mutex_);
    window_ = changes;
    if (changes == 0) {
        history_.clear();
        compacted_ = version_;
    }
    while (history_.size() > window_) {
        compacted_ = history_.front().resourceVersion;
        history_.pop_front();
    }
}

std::uint64_t ObjectStore::resourceVersion() const {
    std::lock_guard lock(mutex_);
    return version_;
}

}  // namespace kubetest
