#include "Dorvane/exec/ui/ExecHostedSurface.h"

#include "Sorinex/SorinexTerminalAppearance.h"
#include "Sorinex/ui/SorinexTerminalView.h"

namespace dorvane::exec::ui {

ExecHostedSurface::ExecHostedSurface(const std::shared_ptr<sorinex::SorinexTerminalController>& controller)
    : widget_(new sorinex::SorinexTerminalView(controller, true, sorinex::SorinexTerminalAppearance{}))
{
    widget_->setAccessibleName(QStringLiteral("Terminal"));
}

ExecHostedSurface::~ExecHostedSurface()
{
    // Out of any container first: the container does not own it and must not see it go mid-layout.
    if (widget_) {
        widget_->setParent(nullptr);
        delete widget_;
    }
}

sorinex::SorinexTerminalView* ExecHostedSurface::widget() const { return widget_.data(); }

void ExecHostedSurface::removeFromParent()
{
    if (widget_ && widget_->parentWidget()) {
        widget_->hide();
        widget_->setParent(nullptr);
    }
}

ExecTerminalModel::SurfaceFactory ExecHostedSurface::factory()
{
    return [](const std::shared_ptr<sorinex::SorinexTerminalController>& controller) {
        return std::make_unique<ExecHostedSurface>(controller);
    };
}

} // namespace dorvane::exec::ui
