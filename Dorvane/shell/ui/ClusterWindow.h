// One kubeconfig context's window: sidebar, detail column and inspector over the context's shared
// session, which the window holds from its construction until it closes (hiding or minimising
// keeps the hold).
#pragma once

#include "Dorvane/session/SessionStore.h"
#include "Dorvane/shell/FocusedValues.h"
#include "Dorvane/shell/WindowSelection.h"

#include <QMainWindow>
#include <QPointer>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QActionGroup;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace dorvane::exec {
class SelectedDetailExecLifetime;
class SelectedDetailExecOwner;
}

namespace dorvane::tables::ui {
class TableViewFrame;
}

namespace dorvane::events {
class FirehoseModel;
}
namespace dorvane::events::ui {
class FirehoseDetail;
class FirehoseView;
}

namespace dorvane::certificates {
class CertificatesModel;
}
namespace dorvane::certificates::ui {
class CertificateDetailView;
class CertificatesView;
}

namespace dorvane::helm {
class HelmModel;
}
namespace dorvane::helm::ui {
class HelmDetail;
class HelmView;
}
namespace dorvane::detector {
class ClusterTopologyModel;
class StuckDeleteModel;
}
namespace dorvane::detector::ui {
class ClusterTopologyView;
class StuckDeleteDetail;
class StuckDeleteView;
class TopologyNodeDetail;
}

namespace dorvane::palette::ui {
class CommandPaletteView;
class PaletteOverlay;
}

namespace dorvane::shell::ui {

class DorvaneApp;
class ConnectionStateView;
class InspectorView;
class ShortcutOverlay;
class SidebarView;

class ClusterWindow : public QMainWindow {
    Q_OBJECT
public:
    /// What shows the connected window's centre: a view over the window's selection, for the
    /// window's context. The window owns what it returns.
    using CentreFactory =
        std::function<QWidget*(WindowSelection& selection, const std::string& context, QWidget* parent)>;

    ClusterWindow(DorvaneApp& app, std::string context, QWidget* parent = nullptr);
    ~ClusterWindow() override;

    const std::string& context() const { return context_; }
    /// Held while the window is open; none once it has closed.
    ClusterSession* session() const { return lease_ ? lease_.get().get() : nullptr; }
    WindowSelection& selection() const { return *selection_; }
    /// The one exec shell of the window, for the inspector's Exec tab; none once the window has closed.
    exec::SelectedDetailExecOwner* execOwner() const { return execOwner_.get(); }
    SidebarView* sidebar() const { return sidebar_; }
    QString subtitle() const;

    bool shortcutsShown() const { return shortcuts_ != nullptr; }
    void setShortcutsShown(bool shown);

    /// The command palette over the window's content: a fresh card with `seed` as its query, or
    /// none. Showing it while it shows changes nothing.
    bool paletteShown() const;
    void showPalette(const std::string& seed);
    void hidePalette();
    palette::ui::CommandPaletteView* paletteView() const;

    /// What this window publishes for the menus now.
    FocusedPayloads payloads();
    /// The event stream pane while the window shows it.
    events::ui::FirehoseView* firehoseView() const;
    /// The certificate inventory pane and its detail while the window shows them.
    certificates::ui::CertificatesView* certificatesView() const;
    certificates::ui::CertificateDetailView* certificateDetail() const;
    /// The release list pane and its detail while the window shows them.
    helm::ui::HelmView* helmView() const;
    helm::ui::HelmDetail* helmDetail() const;
    /// The stuck-deletion pane and its detail while the window shows them.
    detector::ui::StuckDeleteView* detectorView() const;
    detector::ui::StuckDeleteDetail* detectorDetail() const;
    /// The topology pane and its node detail while the window shows them.
    detector::ui::ClusterTopologyView* topologyView() const;
    detector::ui::TopologyNodeDetail* topologyDetail() const;

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildNamespaceMenu();
    void inkForAppearance();
    void buildViewMenu();
    void refresh();
    void publish();
    // The resource or pod table the centre shows while connected with no mode active.
    tables::ui::TableViewFrame* shownTable() const;
    void updateExecTarget();
    void releaseExec();
    // Shows or removes the event stream pane and its detail; the model is made once and kept.
    void showFirehose(bool shown);
    // The same for the certificate inventory and its detail.
    void showCertificates(bool shown);
    // The same for the release list and its detail.
    void showHelm(bool shown);
    // The same for the stuck-deletion detector.
    void showDetector(bool shown);
    // The same for the Cluster API topology.
    void showTopology(bool shown);

    DorvaneApp& app_;
    std::string context_;
    SessionStore::Lease lease_;
    std::unique_ptr<WindowSelection> selection_;
    std::unique_ptr<exec::SelectedDetailExecOwner> execOwner_;
    std::unique_ptr<exec::SelectedDetailExecLifetime> execLifetime_;
    SidebarView* sidebar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* detail_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* namespaceButton_ = nullptr;
    QActionGroup* namespaceChoices_ = nullptr; // one for the menu's life: a rebuild only replaces its actions
    QStackedWidget* pages_ = nullptr;
    ConnectionStateView* connectionState_ = nullptr;
    QWidget* centre_ = nullptr;
    InspectorView* inspector_ = nullptr;
    QAction* inspectorToggle_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    // These read the session: they go before the lease.
    QPointer<QWidget> safetyButton_;
    QPointer<QWidget> forwardsButton_;
    ShortcutOverlay* shortcuts_ = nullptr;
    // It holds the session too: it goes before the lease.
    QPointer<palette::ui::PaletteOverlay> palette_;
    // It holds the session too: it goes before the lease.
    std::shared_ptr<events::FirehoseModel> firehose_;
    QPointer<events::ui::FirehoseView> firehoseView_;
    QPointer<events::ui::FirehoseDetail> firehoseDetail_;
    std::shared_ptr<certificates::CertificatesModel> certificates_;
    QPointer<certificates::ui::CertificatesView> certificatesView_;
    QPointer<certificates::ui::CertificateDetailView> certificateDetail_;
    std::shared_ptr<helm::HelmModel> helm_;
    QPointer<helm::ui::HelmView> helmView_;
    QPointer<helm::ui::HelmDetail> helmDetail_;
    std::shared_ptr<detector::StuckDeleteModel> detector_;
    QPointer<detector::ui::StuckDeleteView> detectorView_;
    QPointer<detector::ui::StuckDeleteDetail> detectorDetail_;
    std::shared_ptr<detector::ClusterTopologyModel> topology_;
    QPointer<detector::ui::ClusterTopologyView> topologyView_;
    QPointer<detector::ui::TopologyNodeDetail> topologyDetail_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
