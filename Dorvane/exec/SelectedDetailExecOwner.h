// Keeps the one exec shell of a cluster window alive while the window's selected object stays the
// same, however often the inspector's views come and go. The window tells it the target, the
// connection and whether the inspector is shown; the detail view presenting the target holds a
// presentation lease and the Exec tab's view an exec lease, so that a view replaced by a newer one
// undoes nothing when it leaves.
//
// Main thread only.
#pragma once

#include "Dorvane/exec/ExecTerminalModel.h"

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <optional>

namespace dorvane::exec {

class SelectedDetailExecOwner {
public:
    using Lease = boost::uuids::uuid;
    using ConnectionIdentity = ExecTerminalModel::ConnectionIdentity;

    /// A fresh lease, for a view coming on screen.
    static Lease makeLease();

    explicit SelectedDetailExecOwner(std::shared_ptr<ExecTerminalModel> model = ExecTerminalModel::create());
    /// Ends a shell that is still open.
    ~SelectedDetailExecOwner();
    SelectedDetailExecOwner(const SelectedDetailExecOwner&) = delete;
    SelectedDetailExecOwner& operator=(const SelectedDetailExecOwner&) = delete;

    void update(const std::optional<watch::DetailIdentity>& target, ConnectionIdentity connection, bool resolved);
    bool canPresent(const watch::DetailIdentity& identity, ConnectionIdentity connection) const;
    void beginPresentation(const watch::DetailIdentity& identity, Lease lease);
    void endPresentation(const watch::DetailIdentity& identity, bool standalone, Lease lease);
    void showExec(const watch::DetailIdentity& identity, Lease lease);
    void hideExec(const watch::DetailIdentity& identity, Lease lease);
    void release();
    /// False also hides the terminal; the shell keeps running.
    void setPresentationAvailable(bool available);

    ExecTerminalModel& model() const { return *model_; }
    const std::shared_ptr<ExecTerminalModel>& sharedModel() const { return model_; }
    const std::optional<watch::DetailIdentity>& target() const { return target_; }
    ConnectionIdentity connection() const { return connection_; }
    bool presentationAvailable() const { return presentationAvailable_; }
    bool targetResolved() const { return targetResolved_; }
    const std::optional<Lease>& presentationLease() const { return presentationLease_; }
    const std::optional<Lease>& execLease() const { return execLease_; }

    /// After `target`, `connection`, `presentationAvailable` or `targetResolved` changed (not the leases).
    async::Signal<void()> changed;

private:
    bool holdsTarget(const watch::DetailIdentity& identity) const { return target_ && *target_ == identity; }

    const std::shared_ptr<ExecTerminalModel> model_;
    std::optional<watch::DetailIdentity> target_;
    ConnectionIdentity connection_ = nullptr;
    bool presentationAvailable_ = false;
    bool targetResolved_ = true;
    std::optional<Lease> presentationLease_;
    std::optional<Lease> execLease_;
};

} // namespace dorvane::exec
