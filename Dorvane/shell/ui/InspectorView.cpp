#include "Dorvane/shell/ui/InspectorView.h"

#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Platform/defaults/UserDefaults.h"

#include <QVBoxLayout>

#include <boost/json/string.hpp>

namespace dorvane::shell::ui {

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
    // The object the window's selection found in the list; none hides the inspector, and the
    // last object stays while it goes.
    const auto& object = selection_.selectedObject();
    if (!object)
        return;
    auto& session = selection_.session();
    if (object->pod) {
        if (podView_) {
            podView_->setPod(*object->pod);
            return;
        }
        auto* view =
            new details::ui::PodDetailView(session.shared_from_this(), storedTab_, *object->pod, execOwner_, this);
        replace(view);
        podView_ = view;
    } else {
        const auto& kind = session.selectedKind();
        if (!kind || !object->row)
            return;
        details::GenericDetailModel::Shown shown{*kind, *object->row, std::nullopt};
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
