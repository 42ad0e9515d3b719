#include "Dorvane/shell/ListedObject.h"

#include "Dorvane/watch/RowID.h"

namespace dorvane::shell {

namespace {

std::optional<ListedObject> fromPod(const PodWatcher::PodHandle& pod)
{
    if (!pod->metadata || !pod->metadata->name)
        return std::nullopt;
    const auto& meta = *pod->metadata;
    return ListedObject{watch::rowID(meta), *meta.name, meta.namespaceName, pod, nullptr};
}

ListedObject fromRow(const watch::Row& row) { return {row->id, row->name, row->namespaceName, nullptr, row}; }

} // namespace

std::vector<ListedObject> listedObjects(const ClusterSession& session)
{
    std::vector<ListedObject> objects;
    if (session.usesPodWatcher()) {
        for (const auto& pod : session.podWatcher().pods()) {
            if (auto object = fromPod(pod))
                objects.push_back(std::move(*object));
        }
        return objects;
    }
    if (const auto& watcher = session.resourceWatcher()) {
        objects.reserve(watcher->rows().size());
        for (const auto& row : watcher->rows())
            objects.push_back(fromRow(row));
    }
    return objects;
}

std::optional<ListedObject> findListedObject(const ClusterSession& session, const std::string& id)
{
    if (session.usesPodWatcher()) {
        for (const auto& pod : session.podWatcher().pods()) {
            auto object = fromPod(pod);
            if (object && object->id == id)
                return object;
        }
        return std::nullopt;
    }
    const auto& watcher = session.resourceWatcher();
    if (!watcher)
        return std::nullopt;
    // The published rows, not the store: a row the table does not show yet is not selectable.
    for (const auto& row : watcher->rows()) {
        if (row->id == id)
            return fromRow(row);
    }
    return std::nullopt;
}

std::size_t listedObjectCount(const ClusterSession& session)
{
    if (session.usesPodWatcher())
        return session.podWatcher().pods().size();
    const auto& watcher = session.resourceWatcher();
    return watcher ? watcher->rows().size() : 0;
}

} // namespace dorvane::shell
