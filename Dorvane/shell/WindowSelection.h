// A cluster window's own state over its shared session: the active mode, the selected object,
// whether the user wants the inspector, and the pending selections that navigation leaves in the
// session until the object is listed.
//
// Main thread only. Two windows of one context share the session and nothing of this.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/ListedObject.h"
#include "Dorvane/shell/PodSelectionStatus.h"
#include "Dorvane/shell/WindowMode.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::shell {

class WindowSelection {
public:
    /// Observes the session from now on; the initial values trigger nothing.
    WindowSelection(std::shared_ptr<ClusterSession> session, const ModeRegistry& modes);
    ~WindowSelection();
    WindowSelection(const WindowSelection&) = delete;
    WindowSelection& operator=(const WindowSelection&) = delete;

    ClusterSession& session() const { return *session_; }
    bool connected() const;

    const std::optional<WindowMode>& activeMode() const { return activeMode_; }
    std::vector<WindowMode> availableModes() const;
    /// Refused while not connected, for a mode not offered, and for topology without its kind.
    /// The user's choice drops pending selections.
    void selectMode(WindowMode mode);
    /// Back to the resource table.
    void leaveMode();
    /// A kind chosen by the user: the mode ends and pending selections are dropped.
    void showKind(const client::ResourceKind& kind);

    const std::optional<std::string>& selectedRowID() const { return selectedRowID_; }
    /// The selected object while it is listed, as found when the selection or the list last
    /// changed: what the inspector shows.
    const std::optional<ListedObject>& selectedObject() const { return selectedObject_; }
    /// A click opens the inspector when it selects something new; `reveal` opens it anyway. A
    /// selection the user makes drops pending ones.
    void selectRow(const std::string& id, bool reveal);
    /// The table's selection cleared: the row goes, the inspector wish stays.
    void clearRow();
    /// Nothing selected and the inspector closed: the way out the selection banner offers.
    void clearSelection();

    /// The selected pod as it was listed when chosen, while the selected kind is core pods. It stays
    /// selected when the list loses it, so that the window can say why it is not shown.
    const std::optional<ListedObject>& selectedPod() const { return selectedPod_; }
    PodSelectionStatus podSelectionStatus() const;
    /// The pods' text filter, which decides whether a listed pod is shown.
    void setPodFilter(std::string filter);

    /// Connected and something is selected that is still listed (and, for a pod, shown).
    bool hasInspectorContent() const;
    bool inspectorPresented() const { return inspectorWanted_ && hasInspectorContent(); }
    /// Ignored while there is no inspector content.
    void setInspectorPresented(bool presented);

    /// Takes up the session's pending selection once its object is listed (see the .cpp).
    void applyPendingSelection();

    /// After any change of the values above.
    async::Signal<void()> changed;

private:
    void kindChanged();
    void pendingChanged();
    void connectionChanged();
    void dropPendingSelections();
    void followResourceWatcher();
    void listChanged();
    bool showsCorePods() const;
    bool listLive() const;
    // Finds the selected object in the list once, for every reader until the next change.
    void notify();

    std::shared_ptr<ClusterSession> session_;
    const ModeRegistry& modes_;
    std::optional<WindowMode> activeMode_;
    std::optional<std::string> selectedRowID_;
    std::optional<ListedObject> selectedObject_;
    std::optional<ListedObject> selectedPod_;
    std::string podFilter_;
    bool inspectorWanted_ = false;
    bool wasConnected_ = false;
    // The kind a pending name selection belongs to, so that it never picks a same-named object of
    // another kind; taken once the navigation that set it has chosen its kind.
    std::optional<std::string> pendingKindID_;
    bool pendingKindOpen_ = false;
    std::size_t lastCount_ = 0;
    std::vector<boost::signals2::scoped_connection> connections_;
    boost::signals2::scoped_connection watcherRows_;
    boost::signals2::scoped_connection watcherState_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace dorvane::shell
