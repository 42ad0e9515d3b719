// Where a window's selected pod stands in the list the window shows, and the banner that explains a
// selected pod the user cannot see: a selection is never dropped silently, it stays and the banner
// says why, with the action that brings the pod back.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/ListedObject.h"

#include <optional>
#include <string>

namespace dorvane::shell {

enum class PodSelectionStatus {
    none = 0,           // no pod is selected
    visible = 1,        // listed, in scope and passing the text filter
    waiting = 2,        // not listed, and the list is not live yet
    otherNamespace = 3, // outside the one namespace in scope
    hiddenByFilter = 4, // listed, but the text filter hides it
    notInResults = 5,   // the list is live and the pod is not in it
};

struct PodSelectionFacts {
    /// The selected pod as it was listed when chosen; its id is its UID.
    std::optional<ListedObject> selection;
    /// The list holds that very pod: same UID, namespace and name (a pod recreated under the same
    /// name has a new UID and is another pod).
    bool listed = false;
    /// The list is watching, so a pod it lacks is really not there.
    bool listLive = false;
    std::optional<ClusterSession::NamespaceScope> scope;
    /// The pods' text filter.
    std::string filter;
};

PodSelectionStatus podSelectionStatus(const PodSelectionFacts& facts);

/// What the banner over the table says for a status, and the one action besides "Clear selection"
/// that fixes it.
struct PodSelectionBanner {
    enum class Action { showSelectedNamespace, clearFilter };
    std::string text;
    std::optional<Action> action;
    /// The action's button title; empty without an action.
    std::string actionTitle;
    bool operator==(const PodSelectionBanner&) const = default;
};

/// None while the pod is shown or nothing is selected.
std::optional<PodSelectionBanner> podSelectionBanner(PodSelectionStatus status);

/// The banner's closing button, under every diagnostic.
inline constexpr const char* clearSelectionTitle = "Clear selection";

/// The text of the banner shown while the server forbade listing the namespaces.
inline constexpr const char* namespaceDiscoveryBannerText =
    "Namespace discovery unavailable. Browse known namespaces where permitted.";

} // namespace dorvane::shell
