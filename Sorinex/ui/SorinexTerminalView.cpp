#include "Sorinex/ui/SorinexTerminalView.h"

#include "Sorinex/ui/SorinexSurfaceView.h"
#include "Sorinex/ui/SurfaceContainerView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sorinex {

SorinexTerminalView::SorinexTerminalView(std::shared_ptr<SorinexTerminalController> controller,
    bool showsSystemKeyboard, SorinexTerminalAppearance appearance, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      showsSystemKeyboard_(showsSystemKeyboard),
      appearance_(std::move(appearance))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    surface_ = SorinexSurfaceView(controller_, showsSystemKeyboard_, appearance_).makeView(this);
    layout->addWidget(surface_);
    setFocusProxy(surface_);
}

SorinexTerminalView::SorinexTerminalView(std::shared_ptr<SorinexTerminalController> controller,
    bool showsSystemKeyboard, std::optional<double> fontSize, QWidget* parent)
    : SorinexTerminalView(std::move(controller), showsSystemKeyboard,
          SorinexTerminalAppearance{std::nullopt, fontSize, std::nullopt}, parent)
{
}

void SorinexTerminalView::setAppearance(SorinexTerminalAppearance appearance)
{
    appearance_ = std::move(appearance);
    updateSurface();
    update();
}

void SorinexTerminalView::setController(std::shared_ptr<SorinexTerminalController> controller)
{
    controller_ = std::move(controller);
    updateSurface();
}

void SorinexTerminalView::updateSurface()
{
    SorinexSurfaceView(controller_, showsSystemKeyboard_, appearance_).updateView(*surface_);
}

QColor SorinexTerminalView::backgroundColor() const
{
    if (const auto& theme = appearance_.theme)
        return QColor::fromRgbF(theme->background.red / 255.0, theme->background.green / 255.0, theme->background.blue / 255.0, 1);
    return Qt::black;
}

void SorinexTerminalView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), backgroundColor());
}

} // namespace sorinex
