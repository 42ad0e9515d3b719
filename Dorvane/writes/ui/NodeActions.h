// The write controls of one node: Cordon or Uncordon (a JSON patch that tests the node's UID first),
// "Edit taints" (the taint editor in a popover) and "Drain…" (the drain review in a sheet).
#pragma once

#include "Dorvane/writes/DrainRun.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <functional>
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
class DrainSheet;

class NodeActions : public QWidget {
    Q_OBJECT
public:
    NodeActions(std::shared_ptr<ClusterSession> session, std::string name, std::optional<std::string> uid,
                bool cordoned, std::vector<MutationService::NodeTaint> taints, QWidget* parent = nullptr);
    ~NodeActions() override;

    /// What the host shows after a reload.
    void setNode(std::optional<std::string> uid, bool cordoned, std::vector<MutationService::NodeTaint> taints);

    /// The taint editor's popover, and the drain sheet while it is up.
    components::ui::Popover* taintPopover() const { return taintPopover_; }
    DrainSheet* drainSheet() const;

    /// How each opening of the drain sheet makes its new run (tests shorten the waits).
    using DrainRunFactory = std::function<std::unique_ptr<DrainRun>(std::string name, std::string uid)>;
    void setDrainRunFactory(DrainRunFactory factory) { drainRunFactory_ = std::move(factory); }

private:
    void refresh();
    void toggleCordon();
    void toggleTaintEditor();
    void openDrain();

    std::shared_ptr<ClusterSession> session_;
    std::string name_;
    std::optional<std::string> uid_;
    bool cordoned_;
    std::vector<MutationService::NodeTaint> taints_;
    WriteAction action_;
    ActionButton* cordonButton_;
    ActionButton* taintButton_;
    ActionButton* drainButton_;
    BusyIndicator* busy_;
    components::ui::Popover* taintPopover_;
    QPointer<DrainSheet> drainSheet_;
    DrainRunFactory drainRunFactory_;
    boost::signals2::scoped_connection actionConnection_;
};

} // namespace dorvane::writes::ui
