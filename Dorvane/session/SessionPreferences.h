// A cluster session's per-context choices in the user defaults, and the rules that restore them.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/session/SafetyLevel.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

class UserDefaults;

/// Reads and writes the session's keys; per-context keys are a prefix and the context name
/// verbatim. Nothing here fails: a missing or ill-typed value reads as its default. Keys are
/// never removed. Main thread only, like the defaults it wraps.
class SessionPreferences {
public:
    static constexpr std::string_view selectedContextKey = "dorvane.selectedContext";
    static std::string favoritesKey(std::string_view context);         // "dorvane.favorites.<context>"
    static std::string safetyLevelKey(std::string_view context);       // "dorvane.safetyLevel.<context>"
    static std::string selectedNamespaceKey(std::string_view context); // "dorvane.selectedNamespace.<context>"
    static std::string selectedKindKey(std::string_view context);      // "dorvane.selectedKind.<context>"

    /// What "dorvane.selectedNamespace.<context>" holds for all namespaces.
    static constexpr std::string_view allNamespaces = "*";

    explicit SessionPreferences(UserDefaults& defaults) : defaults_(defaults) {}

    /// The last bound context; none when absent or not a string.
    std::optional<std::string> selectedContext() const;
    void storeSelectedContext(std::string_view context);

    /// The favourite kind ids in the user's order; empty unless an array of strings is stored.
    std::vector<std::string> favorites(std::string_view context) const;
    void storeFavorites(std::string_view context, const std::vector<std::string>& kindIDs);

    /// The stored level when its text is exactly a level's raw value, else the stored default.
    SafetyLevel safetyLevel(std::string_view context) const;
    void storeSafetyLevel(std::string_view context, SafetyLevel level);

    std::optional<std::string> selectedNamespace(std::string_view context) const;
    void storeSelectedNamespace(std::string_view context, std::string_view namespaceName);

    std::optional<std::string> selectedKind(std::string_view context) const;
    void storeSelectedKind(std::string_view context, std::string_view kindID);

    // The rules the session applies to its in-memory lists.

    /// Removes the first occurrence of `kindID`, or appends it when absent.
    static std::vector<std::string> toggledFavorite(std::vector<std::string> kindIDs, const std::string& kindID);

    /// The ids not moved before `destination`, then the moved ones in their order, then the rest.
    /// Positions count in the list before the move; `destination` may equal its length.
    static std::vector<std::string> movedFavorites(const std::vector<std::string>& kindIDs,
                                                   const std::set<std::size_t>& sources, std::size_t destination);

    /// For each id in order, the first served kind with that id; ids not served are skipped.
    static std::vector<client::ResourceKind> favoriteKinds(const std::vector<std::string>& kindIDs,
                                                           const std::vector<client::ResourceKind>& catalog);

    /// The namespace scope to restore after the connect-time namespace list.
    struct NamespaceRestore {
        enum class Scope { notChosen, all, named };
        Scope scope = Scope::notChosen;
        std::string name;  // for `named`
        bool store = false; // write `name` back to the key
        friend bool operator==(const NamespaceRestore&, const NamespaceRestore&) = default;
    };
    /// A stored "*" restores all namespaces when the list was allowed; otherwise the first of the
    /// stored value, the context's namespace and "default" that is listed, else the first listed
    /// name; with no names nothing is chosen.
    static NamespaceRestore restoreNamespace(const std::optional<std::string>& stored,
                                             const std::optional<std::string>& contextNamespace,
                                             const std::vector<std::string>& namespaceNames,
                                             bool namespaceListAllowed);

    /// The first catalogue kind with the stored id, else the catalogue's core pods kind; none when
    /// the catalogue has neither (the session then takes its built-in core pods kind).
    static std::optional<client::ResourceKind> restoreKind(const std::optional<std::string>& storedID,
                                                           const std::vector<client::ResourceKind>& catalog);

private:
    std::optional<std::string> text(const std::string& key) const;

    UserDefaults& defaults_;
};

} // namespace dorvane
