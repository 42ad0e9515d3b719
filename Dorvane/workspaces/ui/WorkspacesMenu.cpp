#include "Dorvane/workspaces/ui/WorkspacesMenu.h"

#include "Dorvane/components/ui/Utf8Text.h"

namespace dorvane::workspaces::ui {

WorkspacesMenu::WorkspacesMenu(WorkspaceStore& store, Open open, QWidget* parent)
    : QMenu("Workspaces", parent), store_(store), open_(std::move(open))
{
    connect(this, &QMenu::aboutToShow, this, &WorkspacesMenu::rebuild);
    storeConnection_ = store_.userChanged.connect([this] { rebuild(); });
    rebuild();
}

void WorkspacesMenu::rebuild()
{
    clear();
    for (const auto& workspace : store_.bundled())
        addWorkspace(workspace);
    if (store_.user().empty())
        return;
    addSeparator();
    for (const auto& workspace : store_.user())
        addWorkspace(workspace);
}

void WorkspacesMenu::addWorkspace(const Workspace& workspace)
{
    // Shown verbatim: an "&" in a name is no mnemonic.
    auto* item = addAction(components::ui::qs(workspace.name).replace('&', QStringLiteral("&&")));
    item->setData(components::ui::qs(workspaceIDText(workspace.id)));
    connect(item, &QAction::triggered, this, [open = open_, id = workspace.id] { open(id); });
}

} // namespace dorvane::workspaces::ui
