#include "Sorinex/ui/SorinexSurfaceView.h"

#include "Sorinex/ui/SorinexRuntime.h"
#include "Sorinex/ui/SurfaceContainerView.h"

namespace sorinex {

SorinexSurfaceView::SorinexSurfaceView(
    std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard, SorinexTerminalAppearance appearance)
    : controller(std::move(controller)), showsSystemKeyboard(showsSystemKeyboard), appearance(std::move(appearance))
{
}

SorinexSurfaceView::SorinexSurfaceView(
    std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard, std::optional<double> fontSize)
    : SorinexSurfaceView(std::move(controller), showsSystemKeyboard, SorinexTerminalAppearance{std::nullopt, fontSize, std::nullopt})
{
}

SurfaceContainerView* SorinexSurfaceView::makeView(QWidget* parent) const
{
    auto* view = new SurfaceContainerView(SorinexRuntime::shared(), parent);
    updateView(*view);
    return view;
}

void SorinexSurfaceView::updateView(SurfaceContainerView& view) const
{
    view.setTerminalAppearance(appearance);
    view.bind(controller);
}

} // namespace sorinex
