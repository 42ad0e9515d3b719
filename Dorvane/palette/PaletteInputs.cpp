#include "Dorvane/palette/PaletteInputs.h"

namespace dorvane::palette {

PaletteInputs PaletteInputs::of(const ClusterSession& session, std::vector<PaletteWorkspace> workspaces,
                                std::vector<shell::WindowMode> modes)
{
    PaletteInputs inputs;
    inputs.catalog = session.catalog();
    inputs.favoriteKinds = session.favoriteKinds();
    inputs.namespaceNames = session.namespaceNames();
    for (const auto& context : session.contexts())
        inputs.contextNames.push_back(context.name);
    inputs.currentContextName = session.currentContextName();
    inputs.namespaceScope = session.namespaceScope();
    inputs.labelSelector = session.labelSelector();
    inputs.fieldSelector = session.fieldSelector();
    inputs.selectedKind = session.selectedKind();
    inputs.workspaces = std::move(workspaces);
    inputs.modes = std::move(modes);
    inputs.forEachListedObject = [&session](const ObjectVisitor& visit) {
        if (!session.selectedKind())
            return;
        if (session.usesPodWatcher()) {
            // Typed pods count only with a name and a UID, which is their row id.
            for (const auto& pod : session.podWatcher().pods()) {
                if (!pod || !pod->metadata || !pod->metadata->name || !pod->metadata->uid || pod->metadata->uid->empty())
                    continue;
                visit(*pod->metadata->uid, *pod->metadata->name, pod->metadata->namespaceName);
            }
            return;
        }
        if (const auto& watcher = session.resourceWatcher()) {
            for (const auto& row : watcher->rows())
                if (row)
                    visit(row->id, row->name, row->namespaceName);
        }
    };
    return inputs;
}

} // namespace dorvane::palette
