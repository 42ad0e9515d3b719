/*
 * Shows a live pod through the generic inspector: each pod handed in is turned into a row and
 * passed on with the pods kind of the session's current catalogue. The held copy of the pod lets a
 * catalogue change repeat that step without a new pod arriving.
 */
#include "Dorvane/details/ui/PodDetailView.h"

#include "Dorvane/details/PodDetailSelection.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/session/ClusterSession.h"

#include <QVBoxLayout>

namespace dorvane::details::ui {

namespace {

GenericDetailModel::Shown shownPod(const ClusterSession& session, kube::Pod pod)
{
    // Made first, since the return statement moves `pod` away.
    auto row = podRow(pod);
    return {podsKind(session.catalog()), std::move(row), std::move(pod)};
}

} // namespace

PodDetailView::PodDetailView(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab,
                             kube::Pod pod, exec::SelectedDetailExecOwner* execOwner, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), pod_(std::move(pod))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    detail_ = new GenericDetailView(session_, std::move(storedTab), shownPod(*session_, pod_), execOwner, this);
    layout->addWidget(detail_);
    // The verbs of the pods kind decide the inspector's write controls.
    catalogConnection_ = session_->catalogChanged.connect([this] {
        // A catalogue change that leaves the pods kind equal does not show the object again.
        if (!(podsKind(session_->catalog()) == detail_->kind()))
            detail_->showObject(shownPod(*session_, pod_));
    });
}

PodDetailView::~PodDetailView() = default;

void PodDetailView::setPod(kube::Pod pod)
{
    pod_ = std::move(pod);
    detail_->showObject(shownPod(*session_, pod_));
}

} // namespace dorvane::details::ui
