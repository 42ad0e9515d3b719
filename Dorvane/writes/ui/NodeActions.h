// The write controls of one node: Cordon or Uncordon (a JSON patch that tests the node's UID first),
// and "Edit taints" (the taint editor in a popover).
#pragma once

#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class Popover;
}

namespace dorvane::writes::ui {

class ActionButton;
class BusyIndicator;

class NodeActions : public QWidget {
    Q_OBJECT
public:
    NodeActions(std::shared_ptr<ClusterSession> session, std::string name, std::optional<std::string> uid,
                bool cordoned, std::vector<MutationService::NodeTaint> taints, QWidget* parent = nullptr);
    ~NodeActions() override;

    /// What the host shows after a reload.
    void setNode(std::optional<std::string> uid, bool cordoned, std::vector<MutationService::NodeTaint> taints);

    /// The taint editor's popover.
    components::ui::Popover* taintPopover() const { return taintPopover_; }

private:
    void refresh();
    void toggleCordon();
    void toggleTaintEditor();

    std::shared_ptr<ClusterSession> session_;
    std::string name_;
    std::optional<std::string> uid_;
    bool cordoned_;
    std::vector<MutationService::NodeTaint> taints_;
    WriteAction action_;
    ActionButton* cordonButton_;
    ActionButton* taintButton_;
    BusyIndicator* busy_;
    components::ui::Popover* taintPopover_;
    boost::signals2::scoped_connection actionConnection_;
};

} // namespace dorvane::writes::ui
