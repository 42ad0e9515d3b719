#include "Dorvane/exec/SelectedDetailExecOwner.h"

#include <boost/uuid/random_generator.hpp>

namespace dorvane::exec {

SelectedDetailExecOwner::Lease SelectedDetailExecOwner::makeLease()
{
    static thread_local boost::uuids::random_generator generate;
    return generate();
}

SelectedDetailExecOwner::SelectedDetailExecOwner(std::shared_ptr<ExecTerminalModel> model) : model_(std::move(model)) {}

SelectedDetailExecOwner::~SelectedDetailExecOwner()
{
    if (target_)
        model_->reset();
}

void SelectedDetailExecOwner::update(const std::optional<watch::DetailIdentity>& target, ConnectionIdentity connection,
                                     bool resolved)
{
    bool notify = false;
    if (targetResolved_ != resolved) {
        targetResolved_ = resolved;
        notify = true;
    }
    if (!resolved) {
        // A running shell keeps running, hidden; an attempt still opening is abandoned.
        model_->setVisible(false);
        if (model_->phase().kind == ExecTerminalModel::Phase::Kind::connecting)
            model_->disconnect();
    }
    if (target == target_ && connection == connection_) {
        if (notify)
            changed();
        return;
    }
    if (target != target_) {
        presentationLease_.reset();
        execLease_.reset();
    }
    target_ = target;
    connection_ = connection;
    if (target)
        model_->select(*target, connection);
    else
        model_->reset();
    changed();
}

bool SelectedDetailExecOwner::canPresent(const watch::DetailIdentity& identity, ConnectionIdentity connection) const
{
    return holdsTarget(identity) && connection_ == connection && presentationAvailable_ && targetResolved_;
}

void SelectedDetailExecOwner::beginPresentation(const watch::DetailIdentity& identity, Lease lease)
{
    if (holdsTarget(identity))
        presentationLease_ = lease;
}

void SelectedDetailExecOwner::endPresentation(const watch::DetailIdentity& identity, bool standalone, Lease lease)
{
    if (!holdsTarget(identity) || presentationLease_ != lease)
        return;
    presentationLease_.reset();
    model_->setVisible(false);
    if (standalone)
        release();
}

void SelectedDetailExecOwner::showExec(const watch::DetailIdentity& identity, Lease lease)
{
    if (!holdsTarget(identity) || !presentationAvailable_ || !targetResolved_)
        return;
    execLease_ = lease;
    model_->setVisible(true);
}

void SelectedDetailExecOwner::hideExec(const watch::DetailIdentity& identity, Lease lease)
{
    if (!holdsTarget(identity) || execLease_ != lease)
        return;
    execLease_.reset();
    model_->setVisible(false);
}

void SelectedDetailExecOwner::release()
{
    const bool wasAvailable = presentationAvailable_;
    presentationAvailable_ = false;
    model_->setVisible(false);
    if (target_) {
        target_.reset();
        connection_ = nullptr;
        presentationLease_.reset();
        execLease_.reset();
        model_->reset();
    } else if (!wasAvailable) {
        return;
    }
    changed();
}

void SelectedDetailExecOwner::setPresentationAvailable(bool available)
{
    if (available == presentationAvailable_)
        return;
    presentationAvailable_ = available;
    if (!available)
        model_->setVisible(false);
    changed();
}

} // namespace dorvane::exec
