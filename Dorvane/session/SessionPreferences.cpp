/*
 * Persists a session's choices in the user defaults under keys built from a prefix and the context
 * name, and works out what to restore from them. Reads go through the JSON value and check its
 * type, so a missing entry and an ill-typed one take the same fallback. The static rules at the
 * end touch no stored state: they take lists and return new ones, and the caller passes in what
 * was read and stores what comes back.
 */
#include "Dorvane/session/SessionPreferences.h"

#include "Platform/defaults/UserDefaults.h"

#include <algorithm>

namespace dorvane {
namespace {

std::string keyFor(std::string_view prefix, std::string_view context)
{
    std::string key(prefix);
    key.append(context);
    return key;
}

bool contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string SessionPreferences::favoritesKey(std::string_view context) { return keyFor("dorvane.favorites.", context); }

std::string SessionPreferences::safetyLevelKey(std::string_view context)
{
    return keyFor("dorvane.safetyLevel.", context);
}

std::string SessionPreferences::selectedNamespaceKey(std::string_view context)
{
    return keyFor("dorvane.selectedNamespace.", context);
}

std::string SessionPreferences::selectedKindKey(std::string_view context)
{
    return keyFor("dorvane.selectedKind.", context);
}

std::optional<std::string> SessionPreferences::text(const std::string& key) const
{
    const boost::json::value* stored = defaults_.value(key);
    if (!stored || !stored->is_string())
        return std::nullopt;
    return std::string(stored->get_string());
}

std::optional<std::string> SessionPreferences::selectedContext() const { return text(std::string(selectedContextKey)); }

void SessionPreferences::storeSelectedContext(std::string_view context)
{
    defaults_.set(selectedContextKey, boost::json::string(context));
}

std::vector<std::string> SessionPreferences::favorites(std::string_view context) const
{
    const boost::json::value* stored = defaults_.value(favoritesKey(context));
    if (!stored || !stored->is_array())
        return {};
    std::vector<std::string> ids;
    for (const auto& item : stored->get_array()) {
        // One item of another type discards the whole list, not just that item: ["a", 3, "b"]
        // reads as empty.
        if (!item.is_string())
            return {};
        ids.emplace_back(item.get_string());
    }
    return ids;
}

void SessionPreferences::storeFavorites(std::string_view context, const std::vector<std::string>& kindIDs)
{
    boost::json::array ids;
    for (const auto& id : kindIDs)
        ids.emplace_back(id);
    defaults_.set(favoritesKey(context), std::move(ids));
}

SafetyLevel SessionPreferences::safetyLevel(std::string_view context) const
{
    // Two different misses fall through to the user's default level: no text under the key, and
    // text that names no level, such as "Guarded" with a capital.
    if (auto stored = text(safetyLevelKey(context))) {
        if (auto level = safetyLevelFromRaw(*stored))
            return *level;
    }
    return storedDefaultSafetyLevel(defaults_);
}

void SessionPreferences::storeSafetyLevel(std::string_view context, SafetyLevel level)
{
    // Stores the raw value, not the title, because safetyLevel parses it back with
    // safetyLevelFromRaw.
    defaults_.set(safetyLevelKey(context), boost::json::string(rawValue(level)));
}

std::optional<std::string> SessionPreferences::selectedNamespace(std::string_view context) const
{
    return text(selectedNamespaceKey(context));
}

void SessionPreferences::storeSelectedNamespace(std::string_view context, std::string_view namespaceName)
{
    defaults_.set(selectedNamespaceKey(context), boost::json::string(namespaceName));
}

std::optional<std::string> SessionPreferences::selectedKind(std::string_view context) const
{
    return text(selectedKindKey(context));
}

void SessionPreferences::storeSelectedKind(std::string_view context, std::string_view kindID)
{
    defaults_.set(selectedKindKey(context), boost::json::string(kindID));
}

std::vector<std::string> SessionPreferences::toggledFavorite(std::vector<std::string> kindIDs,
                                                             const std::string& kindID)
{
    // Erasing by iterator takes out a single entry, so with duplicates the id stays a favourite:
    // toggling "a" in [a, b, a] gives [b, a].
    if (auto found = std::find(kindIDs.begin(), kindIDs.end(), kindID); found != kindIDs.end())
        kindIDs.erase(found);
    else
        kindIDs.push_back(kindID);
    return kindIDs;
}

std::vector<std::string> SessionPreferences::movedFavorites(const std::vector<std::string>& kindIDs,
                                                            const std::set<std::size_t>& sources,
                                                            std::size_t destination)
{
    // One pass splits the ids into three lists that are then joined, so no index shifts while
    // items move. With [a, b, c, d], sources {0} and destination 3, a is moved, b and c go before,
    // d goes after, giving [b, c, a, d]. Source positions past the end match nothing, and a
    // destination at or past the end puts the moved ids last.
    std::vector<std::string> before, moved, after;
    for (std::size_t i = 0; i < kindIDs.size(); ++i) {
        if (sources.contains(i))
            moved.push_back(kindIDs[i]);
        else if (i < destination)
            before.push_back(kindIDs[i]);
        else
            after.push_back(kindIDs[i]);
    }
    before.insert(before.end(), moved.begin(), moved.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

std::vector<client::ResourceKind> SessionPreferences::favoriteKinds(const std::vector<std::string>& kindIDs,
                                                                    const std::vector<client::ResourceKind>& catalog)
{
    std::vector<client::ResourceKind> kinds;
    // Looping over the ids rather than the catalogue keeps the user's order, and an id listed
    // twice yields its kind twice.
    for (const auto& id : kindIDs) {
        auto found =
            std::find_if(catalog.begin(), catalog.end(), [&](const client::ResourceKind& k) { return k.id() == id; });
        if (found != catalog.end())
            kinds.push_back(*found);
    }
    return kinds;
}

SessionPreferences::NamespaceRestore SessionPreferences::restoreNamespace(
    const std::optional<std::string>& stored, const std::optional<std::string>& contextNamespace,
    const std::vector<std::string>& namespaceNames, bool namespaceListAllowed)
{
    // Tested before the empty-list check, so a stored "*" is restored even when the permitted list
    // came back with no names. Nothing is written back, since the key already holds "*".
    if (stored && *stored == allNamespaces && namespaceListAllowed)
        return {NamespaceRestore::Scope::all, {}, false};
    if (namespaceNames.empty())
        return {};
    // Candidates are in order of preference. With "gone" stored, "dev" as the context's namespace
    // and [default, dev] listed, "gone" is skipped and "dev" wins over "default", then gets stored
    // in place of "gone". A stored "*" that was not permitted also lands here and matches only a
    // listed name equal to it.
    std::vector<std::string> candidates;
    if (stored)
        candidates.push_back(*stored);
    if (contextNamespace)
        candidates.push_back(*contextNamespace);
    candidates.emplace_back("default");
    for (const auto& candidate : candidates) {
        if (contains(namespaceNames, candidate))
            return {NamespaceRestore::Scope::named, candidate, true};
    }
    // front() has an element to return because an empty list has already returned above.
    return {NamespaceRestore::Scope::named, namespaceNames.front(), true};
}

std::optional<client::ResourceKind> SessionPreferences::restoreKind(const std::optional<std::string>& storedID,
                                                                    const std::vector<client::ResourceKind>& catalog)
{
    // A stored id that the catalogue no longer contains is treated like no id at all and falls
    // through to the core pods kind.
    if (storedID) {
        auto found = std::find_if(catalog.begin(), catalog.end(),
                                  [&](const client::ResourceKind& k) { return k.id() == *storedID; });
        if (found != catalog.end())
            return *found;
    }
    auto pods = std::find_if(catalog.begin(), catalog.end(),
                             [](const client::ResourceKind& k) { return k.isCorePods(); });
    if (pods != catalog.end())
        return *pods;
    return std::nullopt;
}

} // namespace dorvane
