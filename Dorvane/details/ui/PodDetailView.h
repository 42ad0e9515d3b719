// The inspector for a pod of the pod table: the generic inspector over the pods kind, a row made
// from the live Pod, and that Pod supplied so the header and the overview follow it at once. The
// kind follows the catalogue, which may arrive after the pod was opened.
#pragma once

#include "Platform/kube/models/Pod.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::exec {
class SelectedDetailExecOwner;
}

namespace dorvane::details::ui {

class GenericDetailView;

class PodDetailView : public QWidget {
    Q_OBJECT
public:
    /// `execOwner` is the window's exec shell owner, handed on to the inspector.
    PodDetailView(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab, kube::Pod pod,
                  exec::SelectedDetailExecOwner* execOwner = nullptr, QWidget* parent = nullptr);
    ~PodDetailView() override;

    /// A new version of the pod, or another pod.
    void setPod(kube::Pod pod);

    GenericDetailView& detailView() const { return *detail_; }

private:
    std::shared_ptr<ClusterSession> session_;
    kube::Pod pod_;
    GenericDetailView* detail_;
    boost::signals2::scoped_connection catalogConnection_;
};

} // namespace dorvane::details::ui
