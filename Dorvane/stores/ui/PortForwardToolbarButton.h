// The toolbar button that counts a session's port forwards and opens the panel listing them.
#pragma once

#include <boost/signals2/connection.hpp>

#include "Dorvane/components/ui/SymbolButton.h"

#include <memory>

namespace dorvane {

class ClusterSession;

namespace components::ui {
class Popover;
}

namespace ui {

class PortForwardPanelView;

class PortForwardToolbarButton : public components::ui::SymbolButton {
    Q_OBJECT
public:
    explicit PortForwardToolbarButton(std::shared_ptr<ClusterSession> session, QWidget* parent = nullptr);
    ~PortForwardToolbarButton() override;

    bool isPanelShown() const { return panelShown_; }
    void setPanelShown(bool shown);
    /// The open panel; null while closed.
    PortForwardPanelView* panel() const;

private:
    void refresh();

    std::shared_ptr<ClusterSession> session_;
    bool panelShown_ = false;
    components::ui::Popover* popover_;
    boost::signals2::scoped_connection changed_;
};

} // namespace ui
} // namespace dorvane
