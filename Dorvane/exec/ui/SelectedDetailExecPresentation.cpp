#include "Dorvane/exec/ui/SelectedDetailExecPresentation.h"

#include <QEvent>
#include <QWidget>

namespace dorvane::exec::ui {

SelectedDetailExecPresentation::SelectedDetailExecPresentation(SelectedDetailExecOwner& owner,
                                                               watch::DetailIdentity identity, bool standalone,
                                                               QWidget* view)
    : QObject(view), owner_(owner), identity_(std::move(identity)), standalone_(standalone)
{
    view->installEventFilter(this);
    // The window's update may come after the view: the lease is taken once the target is this identity.
    ownerConnection_ = owner_.changed.connect([this] {
        if (onScreen_)
            begin();
    });
    if (view->isVisible()) {
        onScreen_ = true;
        begin();
    }
}

SelectedDetailExecPresentation::~SelectedDetailExecPresentation()
{
    ownerConnection_.disconnect();
    if (onScreen_)
        end();
}

void SelectedDetailExecPresentation::setIdentity(watch::DetailIdentity identity)
{
    if (identity == identity_)
        return;
    identity_ = std::move(identity);
    if (onScreen_)
        begin();
}

void SelectedDetailExecPresentation::end()
{
    onScreen_ = false;
    owner_.endPresentation(identity_, standalone_, lease_);
}

bool SelectedDetailExecPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !event->spontaneous() && !onScreen_) {
        onScreen_ = true;
        begin();
    } else if (event->type() == QEvent::Hide && !event->spontaneous() && onScreen_) {
        end();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace dorvane::exec::ui
