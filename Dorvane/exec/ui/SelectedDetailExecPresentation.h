// Holds the exec owner's presentation lease for the identity a detail view shows, while that view
// is on screen, and gives it back when the view leaves; a stand-alone presentation (the detail
// view's own owner) then also ends the shell. Attach it to the detail view's widget.
#pragma once

#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/watch/DetailIdentity.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

class QWidget;

namespace dorvane::exec::ui {

class SelectedDetailExecPresentation : public QObject {
    Q_OBJECT
public:
    SelectedDetailExecPresentation(SelectedDetailExecOwner& owner, watch::DetailIdentity identity, bool standalone,
                                   QWidget* view);
    ~SelectedDetailExecPresentation() override;

    void setIdentity(watch::DetailIdentity identity);
    const SelectedDetailExecOwner::Lease& lease() const { return lease_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin() { owner_.beginPresentation(identity_, lease_); }
    void end();

    SelectedDetailExecOwner& owner_;
    watch::DetailIdentity identity_;
    const bool standalone_;
    const SelectedDetailExecOwner::Lease lease_ = SelectedDetailExecOwner::makeLease();
    bool onScreen_ = false;
    boost::signals2::scoped_connection ownerConnection_;
};

} // namespace dorvane::exec::ui
