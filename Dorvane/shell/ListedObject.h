// One object of the list a cluster window's centre shows, whichever watcher serves that list.
#pragma once

#include "Dorvane/session/ClusterSession.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::shell {

struct ListedObject {
    std::string id; // the UID, else "<namespace>/<name>"
    std::string name;
    std::optional<std::string> namespaceName;
    // The version the list holds, shared: the pod while the pod watcher serves the list, else the
    // resource watcher's row. The inspector shows it as found, without looking it up again.
    std::shared_ptr<const kube::Pod> pod = nullptr;
    watch::Row row = nullptr;

    // The same object as listed (id, name and namespace), whichever version of it.
    bool operator==(const ListedObject& other) const
    {
        return id == other.id && name == other.name && namespaceName == other.namespaceName;
    }
};

/// The main list in display order: the pod watcher's pods while it serves the table, else the
/// resource watcher's rows. Pods without a name are left out.
std::vector<ListedObject> listedObjects(const ClusterSession& session);

/// The listed object with that id; none when it is not listed (any more).
std::optional<ListedObject> findListedObject(const ClusterSession& session, const std::string& id);

/// How many objects the main list holds; what the window watches to retry a pending selection.
std::size_t listedObjectCount(const ClusterSession& session);

} // namespace dorvane::shell
