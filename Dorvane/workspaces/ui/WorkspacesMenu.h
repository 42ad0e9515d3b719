// The "Workspaces" submenu of the Go menu: the built-in workspaces, then (after a divider, only when
// there are any) the user's, each opening its workspace window. Rebuilt as it opens and whenever
// the user's workspaces change.
#pragma once

#include "Dorvane/workspaces/WorkspaceStore.h"

#include <QMenu>

#include <boost/signals2/connection.hpp>

#include <functional>

namespace dorvane::workspaces::ui {

class WorkspacesMenu : public QMenu {
    Q_OBJECT
public:
    using Open = std::function<void(const WorkspaceID&)>;

    WorkspacesMenu(WorkspaceStore& store, Open open, QWidget* parent = nullptr);

    void rebuild();

private:
    void addWorkspace(const Workspace& workspace);

    WorkspaceStore& store_;
    Open open_;
    boost::signals2::scoped_connection storeConnection_;
};

} // namespace dorvane::workspaces::ui
