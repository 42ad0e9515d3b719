// The inspector column of a cluster window: the pod detail view for a pod of the pod table, the
// generic detail view for a row of any other table, following the window's selection and every
// new version of the selected object. The chosen tab is the window's, shared by both.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

class QVBoxLayout;

namespace dorvane::details::ui {
class GenericDetailView;
class PodDetailView;
} // namespace dorvane::details::ui

namespace dorvane::exec {
class SelectedDetailExecOwner;
}

namespace dorvane::shell::ui {

class InspectorView : public QWidget {
    Q_OBJECT
public:
    /// `execOwner` is the window's exec shell owner, handed to every detail view it shows.
    InspectorView(WindowSelection& selection, exec::SelectedDetailExecOwner* execOwner, QWidget* parent = nullptr);
    ~InspectorView() override;

    /// The detail view shown now; none before the first selection.
    details::ui::GenericDetailView* detailView() const;
    /// The pod detail view while a pod of the pod table is shown.
    details::ui::PodDetailView* podDetailView() const { return podView_; }

Q_SIGNALS:
    /// The detail view, or its offered or selected tabs, changed.
    void tabsChanged();

private:
    void refresh();
    void replace(QWidget* view);

    WindowSelection& selection_;
    exec::SelectedDetailExecOwner* execOwner_;
    std::shared_ptr<std::string> storedTab_ = std::make_shared<std::string>("Overview");
    QVBoxLayout* layout_ = nullptr;
    details::ui::PodDetailView* podView_ = nullptr;
    details::ui::GenericDetailView* genericView_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::shell::ui
