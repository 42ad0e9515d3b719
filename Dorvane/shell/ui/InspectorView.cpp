#include "Dorvane/shell/ui/InspectorView.h"

#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Platform/defaults/UserDefaults.h"

#include <QVBoxLayout>

#include <boost/json/string.hpp>

namespace dorvane::shell::ui {

namespace {

std::optional<kube::Pod> listedPod(const ClusterSession& session, const std::string& id)
{
    for (const auto& pod : session.podWatcher().pods()) {
        if (!pod->metadata || !pod->metadata->name)
            continue;
        const auto& meta = *pod->metadata;
        const std::string podID =
            meta.uid && !meta.uid->empty() ? *meta.uid : meta.namespaceName.value_or("") + "/" + *meta.name;
        if (podID == id)
            return *pod;
    }
    return std::nullopt;
}

std::optional<watch::RowItem> listedRow(const ClusterSession& session, const std::string& id)
{
    const auto& watcher = session.resourceWatcher();
    if (!watcher)
        return std::nullopt;
    for (const auto& row : watcher->rows()) {
        if (row->id == id)
            return *row;
    }
    return std::nullopt;
}

} // namespace

InspectorView::InspectorView(WindowSelection& selection, exec::SelectedDetailExecOwner* execOwner, QWidget* parent)
    : QWidget(parent), selection_(selection), execOwner_(execOwner)
{
    setAccessibleName("Inspector column");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The chosen tab outlives the window: the next window starts on it.
    auto& defaults = selection_.session().defaults();
    *storedTab_ = defaults.textValue(details::GenericDetailModel::storedTabKey, "Overview");
    connect(this, &InspectorView::tabsChanged, this, [this] {
        selection_.session().defaults().set(details::GenericDetailModel::storedTabKey, boost::json::string(*storedTab_));
    });
    changed_ = selection_.changed.connect([this] { refresh(); });
    refresh();
}

InspectorView::~InspectorView() = default;

details::ui::GenericDetailView* InspectorView::detailView() const
{
    return podView_ ? &podView_->detailView() : genericView_;
}

void InspectorView::replace(QWidget* view)
{
    delete podView_;
    delete genericView_;
    podView_ = nullptr;
    genericView_ = nullptr;
    layout_->addWidget(view);
}

void InspectorView::refresh()
{
    const auto& id = selection_.selectedRowID();
    if (!id)
        return; // the window hides the inspector; the last object stays while it goes
    auto& session = selection_.session();
    if (session.usesPodWatcher()) {
        auto pod = listedPod(session, *id);
        if (!pod)
            return;
        if (podView_) {
            podView_->setPod(std::move(*pod));
            return;
        }
        auto* view = new details::ui::PodDetailView(selection_.session().shared_from_this(), storedTab_, std::move(*pod),
                                                    execOwner_, this);
        replace(view);
        podView_ = view;
    } else {
        const auto& kind = session.selectedKind();
        auto row = listedRow(session, *id);
        if (!kind || !row)
            return;
        details::GenericDetailModel::Shown shown{*kind, std::move(*row), std::nullopt};
        if (genericView_) {
            genericView_->showObject(std::move(shown));
            return;
        }
        auto* view = new details::ui::GenericDetailView(selection_.session().shared_from_this(), storedTab_,
                                                        std::move(shown), execOwner_, this);
        replace(view);
        genericView_ = view;
    }
    connect(detailView(), &details::ui::GenericDetailView::tabsChanged, this, &InspectorView::tabsChanged);
    Q_EMIT tabsChanged();
}

} // namespace dorvane::shell::ui
