#include "Dorvane/shell/WindowSelection.h"

#include "Platform/async/MainExecutor.h"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace dorvane::shell {

WindowSelection::WindowSelection(std::shared_ptr<ClusterSession> session, const ModeRegistry& modes)
    : session_(std::move(session)), modes_(modes)
{
    wasConnected_ = connected();
    lastCount_ = listedObjectCount(*session_);
    auto& s = *session_;
    connections_.emplace_back(s.selectedKindChanged.connect([this] { kindChanged(); }));
    connections_.emplace_back(s.pendingRowSelectionChanged.connect([this] { pendingChanged(); }));
    connections_.emplace_back(s.pendingNameSelectionChanged.connect([this] { pendingChanged(); }));
    connections_.emplace_back(s.phaseChanged.connect([this] { connectionChanged(); }));
    connections_.emplace_back(s.namespaceScopeChanged.connect([this] { applyPendingSelection(); }));
    connections_.emplace_back(s.resourceWatcherChanged.connect([this] {
        followResourceWatcher();
        listChanged();
    }));
    connections_.emplace_back(s.podWatcher().podsChanged.connect([this] { listChanged(); }));
    // A pod that is not listed is awaited until the list is live, then reported missing.
    connections_.emplace_back(s.podWatcher().stateChanged.connect([this] { notify(); }));
    followResourceWatcher();
}

WindowSelection::~WindowSelection() { *alive_ = false; }

void WindowSelection::followResourceWatcher()
{
    watcherRows_.disconnect();
    watcherState_.disconnect();
    if (const auto& watcher = session_->resourceWatcher()) {
        watcherRows_ = watcher->rowsChanged.connect([this] { listChanged(); });
        watcherState_ = watcher->stateChanged.connect([this] { notify(); });
    }
}

// The lists are followed by their length only: row updates that keep it cost the window nothing
// but a look at whether the selected object is still there.
void WindowSelection::listChanged()
{
    const auto count = listedObjectCount(*session_);
    if (count != lastCount_) {
        lastCount_ = count;
        applyPendingSelection();
    }
    notify();
}

bool WindowSelection::connected() const
{
    return session_->phase().kind() == ClusterSession::ConnectionPhase::Case::connected;
}

std::vector<WindowMode> WindowSelection::availableModes() const
{
    return modes_.availableModes(connected(), isTopologyKind(session_->selectedKind()));
}

void WindowSelection::selectMode(WindowMode mode)
{
    const auto modes = availableModes();
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
        return;
    dropPendingSelections();
    if (activeMode_ == mode)
        return;
    activeMode_ = mode;
    notify();
}

void WindowSelection::leaveMode()
{
    if (!activeMode_)
        return;
    activeMode_.reset();
    notify();
}

void WindowSelection::showKind(const client::ResourceKind& kind)
{
    dropPendingSelections();
    activeMode_.reset();
    session_->selectKind(kind);
    notify();
}

void WindowSelection::notify()
{
    selectedObject_ = selectedRowID_ ? findListedObject(*session_, *selectedRowID_) : std::nullopt;
    changed();
}

void WindowSelection::selectRow(const std::string& id, bool reveal)
{
    dropPendingSelections();
    std::optional<ListedObject> object = findListedObject(*session_, id);
    // A pod is selected as listed: its name and namespace explain it once it is gone.
    if (showsCorePods() && !object)
        return;
    const bool changedRow = selectedRowID_ != id;
    selectedRowID_ = id;
    selectedPod_ = showsCorePods() ? object : std::nullopt;
    selectedObject_ = std::move(object);
    if (changedRow || reveal)
        inspectorWanted_ = true;
    changed(); // the object was just found
}

void WindowSelection::clearRow()
{
    if (!selectedRowID_)
        return;
    selectedRowID_.reset();
    selectedPod_.reset();
    notify();
}

void WindowSelection::clearSelection()
{
    if (!selectedRowID_ && !inspectorWanted_)
        return;
    selectedRowID_.reset();
    selectedPod_.reset();
    inspectorWanted_ = false;
    notify();
}

bool WindowSelection::showsCorePods() const
{
    const auto& kind = session_->selectedKind();
    return kind && kind->isCorePods();
}

bool WindowSelection::listLive() const
{
    if (session_->usesPodWatcher())
        return session_->podWatcher().state().kind() == PodWatcher::State::Case::watching;
    const auto& watcher = session_->resourceWatcher();
    return watcher && watcher->state().kind() == watch::ResourceWatcher::State::Case::watching;
}

PodSelectionStatus WindowSelection::podSelectionStatus() const
{
    if (!showsCorePods())
        return PodSelectionStatus::none;
    PodSelectionFacts facts;
    facts.selection = selectedPod_;
    facts.listed = selectedPod_ && selectedObject_ == selectedPod_;
    facts.listLive = listLive();
    facts.scope = session_->namespaceScope();
    facts.filter = podFilter_;
    return shell::podSelectionStatus(facts);
}

void WindowSelection::setPodFilter(std::string filter)
{
    if (filter == podFilter_)
        return;
    podFilter_ = std::move(filter);
    notify();
}

bool WindowSelection::hasInspectorContent() const
{
    if (!connected())
        return false;
    // Mode panes bring their own selections with their subsystems; none is installed here yet.
    if (activeMode_)
        return false;
    if (showsCorePods())
        return podSelectionStatus() == PodSelectionStatus::visible;
    return selectedObject().has_value();
}

void WindowSelection::setInspectorPresented(bool presented)
{
    if (!hasInspectorContent() || inspectorWanted_ == presented)
        return;
    inspectorWanted_ = presented;
    notify();
}

void WindowSelection::kindChanged()
{
    selectedRowID_.reset();
    selectedPod_.reset();
    inspectorWanted_ = false;
    activeMode_.reset();
    lastCount_ = listedObjectCount(*session_);
    if (pendingKindOpen_ && session_->selectedKind()) {
        pendingKindID_ = session_->selectedKind()->id();
        pendingKindOpen_ = false;
    }
    applyPendingSelection();
    notify();
}

void WindowSelection::pendingChanged()
{
    if (!session_->pendingRowSelection() && !session_->pendingNameSelection()) {
        pendingKindID_.reset();
        pendingKindOpen_ = false;
        return;
    }
    // A navigation sets its pending values before it selects its kind: the kind is taken when
    // that selection comes, or, when the kind stays, on the next turn of the loop.
    pendingKindOpen_ = true;
    pendingKindID_.reset();
    boost::asio::post(async::mainExecutor(), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !pendingKindOpen_)
            return;
        pendingKindOpen_ = false;
        if (session_->selectedKind())
            pendingKindID_ = session_->selectedKind()->id();
        applyPendingSelection();
    });
}

void WindowSelection::connectionChanged()
{
    const bool now = connected();
    if (wasConnected_ && !now && activeMode_) {
        activeMode_.reset();
    }
    wasConnected_ = now;
    notify();
}

void WindowSelection::dropPendingSelections()
{
    if (session_->pendingRowSelection())
        session_->setPendingRowSelection(std::nullopt);
    if (session_->pendingNameSelection())
        session_->setPendingNameSelection(std::nullopt);
}

// Navigation records what to select in the session; the window takes it up once it is listed.
// The mode is left only when a match is found (the navigation itself already cleared it), so an
// object that never lists cannot keep ejecting the user from a mode. A pending name matches only
// under the kind it was recorded for.
void WindowSelection::applyPendingSelection()
{
    const auto& row = session_->pendingRowSelection();
    const auto& name = session_->pendingNameSelection();
    if (!row && !name)
        return;
    if (pendingKindOpen_)
        return; // the navigation has not chosen its kind yet
    if (pendingKindID_ && (!session_->selectedKind() || session_->selectedKind()->id() != *pendingKindID_))
        return;

    std::optional<std::string> match;
    if (row) {
        if (findListedObject(*session_, *row))
            match = *row;
    } else {
        for (const auto& object : listedObjects(*session_)) {
            if (object.name != name->name)
                continue;
            if (name->namespaceName && object.namespaceName != name->namespaceName)
                continue;
            match = object.id;
            break;
        }
    }
    if (!match)
        return;
    activeMode_.reset();
    selectRow(*match, true);
}

} // namespace dorvane::shell
