// The session's namespace scope, selectors, kind selection, main watch, navigation, favourites and
// safety level.
#include "Dorvane/session/ClusterSession.h"

#include "Dorvane/client/SpaceTrim.h"

#include <algorithm>
#include <string_view>

namespace dorvane {
namespace {

// Brings missing and blank selectors to one form, no value, so that applySelectors can compare
// them directly and an empty text field never counts as a filter.
std::optional<std::string> trimmedSelector(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = client::trimSpaceSeparators(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// Returns a pointer into the catalogue, or null when no kind has the ID. It is valid only until
// the catalogue changes, so callers that go on to change the session copy the kind first.
const client::ResourceKind* firstWithID(const std::vector<client::ResourceKind>& catalog, const std::string& id)
{
    auto found = std::find_if(catalog.begin(), catalog.end(), [&](const client::ResourceKind& k) { return k.id() == id; });
    return found == catalog.end() ? nullptr : &*found;
}

} // namespace

void ClusterSession::selectNamespace(const NamespaceScope& scope)
{
    // Choosing the current scope again neither writes the preference nor restarts the watch.
    if (namespaceScope_ && *namespaceScope_ == scope)
        return;
    setNamespaceScope(scope);
    // The scope of all namespaces has no name of its own, so a reserved value is stored for it.
    // Without a current context there is no key to store under.
    if (currentContextName_)
        preferences_.storeSelectedNamespace(*currentContextName_,
                                            scope.isNamed() ? scope.name()
                                                            : std::string(SessionPreferences::allNamespaces));
    restartMainWatch();
}

void ClusterSession::applySelectors(const std::optional<std::string>& labelSelector,
                                    const std::optional<std::string>& fieldSelector)
{
    auto label = trimmedSelector(labelSelector);
    auto field = trimmedSelector(fieldSelector);
    // The comparison uses the trimmed values: typing spaces into an empty selector leaves it
    // absent, so the watch is not restarted.
    if (label == labelSelector_ && field == fieldSelector_)
        return;
    setLabelSelector(std::move(label));
    setFieldSelector(std::move(field));
    restartMainWatch();
}

// Restarts the main watch even when the same kind is selected again; finishConnect relies on this
// call to start it.
void ClusterSession::selectKind(const client::ResourceKind& kind)
{
    setSelectedKind(kind);
    if (currentContextName_)
        preferences_.storeSelectedKind(*currentContextName_, kind.id());
    restartMainWatch();
}

bool ClusterSession::hasSelectors() const
{
    return (labelSelector_ && !labelSelector_->empty()) || (fieldSelector_ && !fieldSelector_->empty());
}

// The pod watcher serves one case: core pods in one named namespace without selectors. Pods across
// all namespaces, or filtered by a label, go through the multiplexer like other kinds.
bool ClusterSession::usesPodWatcher() const
{
    return selectedKind_ && selectedKind_->isCorePods() && namespaceScope_ &&
           namespaceScope_->isNamed() && !hasSelectors();
}

// Brings the main watch in line with the selected kind, scope, selectors and client, so callers
// must set those fields first. Either the pod watcher or a multiplexer lease serves the view, and
// the branch taken releases or stops the other.
void ClusterSession::restartMainWatch()
{
    if (!selectedKind_)
        return;
    if (usesPodWatcher()) {
        // An empty lease replaces the one held, so the session gives up its claim on the earlier
        // watcher.
        setActiveMainWatcher({});
        if (dynamicClient_)
            podWatcher_->start(namespaceScope_->name(), *dynamicClient_);
    } else {
        podWatcher_->stop();
        if (dynamicClient_) {
            std::optional<std::string> namespaceName;
            if (namespaceScope_ && namespaceScope_->isNamed())
                namespaceName = namespaceScope_->name();
            // Taken over the old lease, which goes only then: an unchanged key keeps its running watcher.
            auto lease =
                watchMultiplexer_->acquire(*selectedKind_, namespaceName, labelSelector_, fieldSelector_, watchClient_);
            // The watcher is taken out before the lease is moved away, since the moved-from lease
            // can no longer be relied on for it.
            auto watcher = lease.get();
            setActiveMainWatcher(std::move(lease));
            setResourceWatcher(std::move(watcher));
        }
    }
    refreshAccessRules();
}

// Starts an access review for a single named namespace that has no cached rules yet. With all
// namespaces in scope there is no one namespace to ask about, so nothing starts.
void ClusterSession::refreshAccessRules()
{
    if (!dynamicClient_ || !namespaceScope_ || !namespaceScope_->isNamed())
        return;
    const std::string namespaceName = namespaceScope_->name();
    if (access_->rulesByNamespace().count(namespaceName) != 0)
        return;
    // A review still running for an earlier namespace is cancelled before its handle is
    // overwritten.
    cancel(accessRulesTask_);
    setAccessRulesTask(spawn(reviewAccess(weak_from_this(), namespaceName, *dynamicClient_), "access review"));
}

boost::asio::awaitable<void> ClusterSession::reviewAccess(std::weak_ptr<ClusterSession> weak,
                                                          std::string namespaceName, client::DynamicClient client)
{
    std::shared_ptr<AccessReviewCache> cache;
    if (auto self = weak.lock())
        cache = self->access_;
    if (!cache)
        co_return;
    // The cache, not the session, rides along: the review stops touching it once cancelled.
    co_await cache->review(std::move(namespaceName), std::move(client));
}

// Goes to an object from its kind ID: adjusts the scope, records which row to select, then
// switches the kind. An unknown kind ID changes nothing.
void ClusterSession::openObject(const std::string& kindID, const std::optional<std::string>& namespaceName,
                                const std::optional<std::string>& rowID, const std::optional<std::string>& name)
{
    const client::ResourceKind* found = firstWithID(catalog_, kindID);
    if (!found)
        return;
    // A copy: observers of the scope may change the catalogue under a reference.
    const client::ResourceKind kind = *found;
    if (kind.namespaced && namespaceName) {
        // The scope of all namespaces already includes the target and is kept. With the scope on
        // "default" and a target in "kube-system", the scope moves to "kube-system".
        const bool all = namespaceScope_ && !namespaceScope_->isNamed();
        if (!all && (!namespaceScope_ || namespaceScope_->name() != *namespaceName))
            selectNamespace(NamespaceScope::named(*namespaceName));
    }
    // Both pending selections are set before selectKind restarts the watch, so they are in place
    // when its rows arrive. A cluster-wide kind gets no namespace in its name selection.
    setPendingRowSelection(rowID);
    if (name)
        setPendingNameSelection(
            PendingNameSelection{*name, kind.namespaced ? namespaceName : std::optional<std::string>()});
    else
        setPendingNameSelection(std::nullopt);
    selectKind(kind);
}

// Finds the owner's kind by group and kind name, ignoring the version. The scope is left as it is,
// and a kind not in the catalogue opens nothing.
void ClusterSession::openReference(const kube::OwnerReference& owner)
{
    std::string group;
    // An apiVersion with a slash starts with its group: "apps/v1" gives "apps", and so does
    // "/apps/v1" once the leading slash is dropped. Plain "v1" leaves the group empty, which is
    // how the core group is written.
    if (owner.apiVersion.find('/') != std::string::npos) {
        std::string_view rest(owner.apiVersion);
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
        group = std::string(rest.substr(0, rest.find('/')));
        // Only slashes name no group at all; such a reference opens nothing.
        if (group.empty())
            return;
    }
    auto found = std::find_if(catalog_.begin(), catalog_.end(), [&](const client::ResourceKind& k) {
        return k.group == group && k.kind == owner.kind;
    });
    if (found == catalog_.end())
        return;
    // Copied for the same reason as in openObject: the setters below may lead to a change of
    // catalog_ while a reference still points into it.
    const client::ResourceKind kind = *found;
    setPendingRowSelection(owner.uid);
    selectKind(kind);
}

std::optional<client::ResourceKind> ClusterSession::kind(const std::string& kindID) const
{
    if (const auto* found = firstWithID(catalog_, kindID))
        return *found;
    return std::nullopt;
}

// Live rows win over the list read while connecting. An empty watcher falls back to that list, so
// the names do not vanish before the first rows arrive.
std::vector<std::string> ClusterSession::namespaceNames() const
{
    if (namespaceWatcher_ && !namespaceWatcher_->rows().empty()) {
        std::vector<std::string> names;
        names.reserve(namespaceWatcher_->rows().size());
        for (const auto& row : namespaceWatcher_->rows())
            names.push_back(row->name);
        return names;
    }
    return listedNamespaces_;
}

std::vector<client::ResourceKind> ClusterSession::favoriteKinds() const
{
    return SessionPreferences::favoriteKinds(favoriteKindIDs_, catalog_);
}

void ClusterSession::toggleFavorite(const client::ResourceKind& kind)
{
    // An in-place change of the list always notifies, even when it ends equal.
    favoriteKindIDs_ = SessionPreferences::toggledFavorite(std::move(favoriteKindIDs_), kind.id());
    favoriteKindIDsChanged();
    if (currentContextName_)
        preferences_.storeFavorites(*currentContextName_, favoriteKindIDs_);
}

// Stores the new order and notifies even if the move changed nothing, as toggleFavorite does.
void ClusterSession::moveFavorites(const std::set<std::size_t>& sources, std::size_t destination)
{
    favoriteKindIDs_ = SessionPreferences::movedFavorites(favoriteKindIDs_, sources, destination);
    favoriteKindIDsChanged();
    if (currentContextName_)
        preferences_.storeFavorites(*currentContextName_, favoriteKindIDs_);
}

void ClusterSession::setSafetyLevel(SafetyLevel level)
{
    if (level != safetyLevel_) {
        safetyLevel_ = level;
        safetyLevelChanged();
    }
    // The level is stored even when it did not change, so the current context gets an entry of its
    // own; observers hear only of real changes.
    if (currentContextName_)
        preferences_.storeSafetyLevel(*currentContextName_, level);
}

} // namespace dorvane
