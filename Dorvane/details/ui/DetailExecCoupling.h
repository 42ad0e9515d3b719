// How a detail view takes part in its window's one exec shell: the owner it uses (the window's, or
// its own while it has none), when that owner's shell may connect, when its terminal is shown, and
// what the Exec tab shows until the shell's view can come. Leaving the Exec tab only hides the
// terminal; the shell runs on.
//
// Main thread only.
#pragma once

#include "Dorvane/details/GenericDetailModel.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace dorvane::exec {
class SelectedDetailExecOwner;
}

namespace dorvane::exec::ui {
class SelectedDetailExecPresentation;
}

namespace dorvane::details::ui {

class DetailExecCoupling : public QObject {
    Q_OBJECT
public:
    /// `windowOwner` is the cluster window's owner; none makes the view present its own shell.
    DetailExecCoupling(GenericDetailModel& model, exec::SelectedDetailExecOwner* windowOwner, QWidget* view);
    ~DetailExecCoupling() override;

    /// The window's owner, else the view's own (made on first use).
    exec::SelectedDetailExecOwner& owner();
    /// Another tab than Exec hides the terminal; its shell stays connected.
    void tabSelected(GenericDetailModel::Tab tab);
    /// Keeps the owner in step with the view and lets its shell connect.
    void syncExec();
    /// The Exec tab's content.
    QWidget* createTab(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shownChanged();
    void ownerChanged();

    GenericDetailModel& model_;
    exec::SelectedDetailExecOwner* const windowOwner_;
    std::unique_ptr<exec::SelectedDetailExecOwner> localOwner_;
    exec::ui::SelectedDetailExecPresentation* presentation_ = nullptr; // deleted before the local owner
    std::optional<watch::DetailIdentity> identity_;
    std::optional<bool> presentationAvailable_;
    std::vector<boost::signals2::scoped_connection> connections_;
    boost::signals2::scoped_connection ownerConnection_;
};

} // namespace dorvane::details::ui
