// The Exec tab of a pod: the controls row, the terminal, a banner for a failed or ended shell and
// a fixed hint. It turns its coming on and leaving the screen, the pod's container list and the
// user's choices into calls on the window's shell model and owner, and starts the shell as soon as
// everything it needs is there. The shell is never ended by the view leaving the screen.
#pragma once

#include "Dorvane/exec/ExecPodTarget.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/watch/DetailIdentity.h"
#include "Platform/kube/models/Pod.h"

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class StatusBanner;
}

namespace dorvane::exec::ui {

class ExecSurfaceHost;
class ExecTerminalControls;

class ExecTerminalView : public QWidget {
    Q_OBJECT
public:
    /// `owner` is the window's (or the detail view's own, then `standalone`); `selectionNamespace` is
    /// the namespace the selection names, which wins over the pod's own.
    ExecTerminalView(ClusterSession& session, kube::Pod pod, std::optional<std::string> selectionNamespace,
                     std::shared_ptr<ExecTerminalModel> model, watch::DetailIdentity identity,
                     SelectedDetailExecOwner* owner, QWidget* parent = nullptr);
    ~ExecTerminalView() override;

    /// A newer copy of the same pod; a changed container list is adopted.
    void setPod(kube::Pod pod);

    void handleAppear();
    void handleDisappear();
    void connectIfReady();
    void disconnectShell();
    void reconnectShell();

    ExecTerminalControls* controls() const { return controls_; }
    ExecSurfaceHost* surfaceHost() const { return host_.data(); }
    components::ui::StatusBanner* banner() const { return banner_; }
    QLabel* bannerLabel() const { return bannerText_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelChanged();
    void refresh();
    void chooseContainer(const std::string& name);
    std::vector<std::string> containerNames() const { return target_.containers; }

    ClusterSession& session_;
    kube::Pod pod_;
    std::optional<std::string> selectionNamespace_;
    ExecPodTarget target_;
    std::shared_ptr<ExecTerminalModel> model_;
    watch::DetailIdentity identity_;
    SelectedDetailExecOwner* owner_;
    SelectedDetailExecOwner::Lease visibilityLease_ = SelectedDetailExecOwner::makeLease();

    QVBoxLayout* layout_;
    ExecTerminalControls* controls_;
    QPointer<ExecSurfaceHost> host_;
    components::ui::StatusBanner* banner_;
    QLabel* bannerText_;
    std::shared_ptr<sorinex::SorinexTerminalController> hostController_;
    std::uint64_t seenGeneration_ = 0;
    bool onScreen_ = false;
    bool connectQueued_ = false;
    boost::signals2::scoped_connection modelConnection_;
};

} // namespace dorvane::exec::ui
