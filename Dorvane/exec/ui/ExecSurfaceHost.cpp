#include "Dorvane/exec/ui/ExecSurfaceHost.h"

#include "Dorvane/exec/ExecTerminalModel.h"
#include "Dorvane/exec/ui/ExecHostedSurface.h"
#include "Sorinex/ui/SorinexTerminalView.h"

#include <QVBoxLayout>

namespace dorvane::exec::ui {

ExecSurfaceHost::ExecSurfaceHost(std::shared_ptr<ExecTerminalModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ExecSurfaceHost::~ExecSurfaceHost() { removeAll(); }

void ExecSurfaceHost::install(bool visible)
{
    if (!visible) {
        removeAll();
        return;
    }
    auto* hosted = dynamic_cast<ExecHostedSurface*>(model_->hostedSurfaceView());
    if (!hosted || !hosted->widget())
        return;
    auto* widget = hosted->widget();
    if (widget->parentWidget() == this)
        return;
    widget->setParent(this);
    layout_->addWidget(widget);
    widget->show();
}

void ExecSurfaceHost::removeAll()
{
    for (auto* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        layout_->removeWidget(child);
        child->hide();
        child->setParent(nullptr);
    }
}

} // namespace dorvane::exec::ui
