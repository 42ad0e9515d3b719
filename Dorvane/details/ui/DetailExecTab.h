// The Exec tab of a detail view: the pod's shell view once the pod is known and the exec owner has
// selected it; until then the load's failure, a pod that did not decode, or "Loading pod…".
//
// Main thread only.
#pragma once

#include "Dorvane/details/GenericDetailModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <vector>

class QVBoxLayout;

namespace dorvane::exec {
class SelectedDetailExecOwner;
}

namespace dorvane::exec::ui {
class ExecTerminalView;
}

namespace dorvane::details::ui {

class DetailExecTab : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* undecodableText =
        "Could not decode this pod for Exec. Its raw detail is available in YAML.";

    DetailExecTab(GenericDetailModel& model, exec::SelectedDetailExecOwner& owner, QWidget* parent = nullptr);
    ~DetailExecTab() override;

    /// The shell's view while it is shown.
    exec::ui::ExecTerminalView* terminalView() const;

private:
    void refresh();

    GenericDetailModel& model_;
    exec::SelectedDetailExecOwner& owner_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    QPointer<exec::ui::ExecTerminalView> terminal_;
    QString shownKey_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::details::ui
