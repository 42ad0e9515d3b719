#include "Dorvane/details/ui/DetailExecCoupling.h"

#include "Dorvane/details/ui/DetailExecTab.h"
#include "Dorvane/exec/ExecPodTarget.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/exec/ui/ExecHostedSurface.h"
#include "Dorvane/exec/ui/SelectedDetailExecPresentation.h"
#include "Dorvane/session/ClusterSession.h"

#include <QEvent>
#include <QWidget>

namespace dorvane::details::ui {

using exec::ExecTerminalModel;

DetailExecCoupling::DetailExecCoupling(GenericDetailModel& model, exec::SelectedDetailExecOwner* windowOwner,
                                       QWidget* view)
    : model_(model), windowOwner_(windowOwner)
{
    identity_ = model_.identity();
    auto& effective = owner();
    presentationAvailable_ = effective.presentationAvailable();
    ownerConnection_ = effective.changed.connect([this] { ownerChanged(); });
    presentation_ = new exec::ui::SelectedDetailExecPresentation(effective, *identity_, windowOwner_ == nullptr, view);
    connections_.emplace_back(model_.changed.connect([this] { shownChanged(); }));
    // A reconnect makes a new client; losing the connection removes it and its configuration.
    connections_.emplace_back(model_.session().dynamicClientChanged.connect([this] { syncExec(); }));
    connections_.emplace_back(model_.session().clientConfigChanged.connect([this] { syncExec(); }));
    view->installEventFilter(this);
}

DetailExecCoupling::~DetailExecCoupling()
{
    connections_.clear();
    ownerConnection_.disconnect();
    // Gives the lease back (a view of its own also ends its shell) while the owner is still there.
    delete presentation_;
}

exec::SelectedDetailExecOwner& DetailExecCoupling::owner()
{
    if (windowOwner_)
        return *windowOwner_;
    if (!localOwner_)
        localOwner_ = std::make_unique<exec::SelectedDetailExecOwner>(
            ExecTerminalModel::create({}, {}, exec::ui::ExecHostedSurface::factory()));
    return *localOwner_;
}

void DetailExecCoupling::tabSelected(GenericDetailModel::Tab tab)
{
    if (tab != GenericDetailModel::Tab::exec)
        owner().model().setVisible(false);
}

void DetailExecCoupling::syncExec()
{
    auto& session = model_.session();
    const auto& client = session.dynamicClient();
    const auto connection = ExecTerminalModel::connectionIdentityOf(client);
    const auto identity = model_.identity();
    auto& effective = owner();
    if (!windowOwner_) {
        // The window's lifetime does this for its owner.
        effective.update(identity, connection, true);
        effective.setPresentationAvailable(true);
    }
    if (!client || !effective.canPresent(identity, connection))
        return;
    auto& shell = effective.model();
    if (!shell.isVisible() || !shell.wasVisited())
        return;
    const auto* pod = model_.pod();
    const auto& config = session.clientConfig();
    if (!config || !pod || shell.container().empty())
        return;
    // The namespace the selection names, never a guess: the model refuses an unknown one.
    const auto target = exec::ExecPodTarget::of(*pod, model_.row().namespaceName);
    shell.connectIfNeeded(*config, target.namespaceName, target.podName, shell.container());
}

QWidget* DetailExecCoupling::createTab(QWidget* parent) { return new DetailExecTab(model_, owner(), parent); }

void DetailExecCoupling::shownChanged()
{
    auto identity = model_.identity();
    if (identity == identity_)
        return;
    identity_ = identity;
    presentation_->setIdentity(identity);
    syncExec();
}

void DetailExecCoupling::ownerChanged()
{
    auto& effective = owner();
    const bool available = effective.presentationAvailable();
    if (presentationAvailable_ == available)
        return;
    presentationAvailable_ = available;
    if (!available || model_.selectedTab() != GenericDetailModel::Tab::exec)
        return;
    effective.model().setVisible(true);
    syncExec();
}

bool DetailExecCoupling::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !event->spontaneous())
        syncExec();
    return QObject::eventFilter(watched, event);
}

} // namespace dorvane::details::ui
