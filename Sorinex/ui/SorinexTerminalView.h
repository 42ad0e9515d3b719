// The package's public terminal widget: the surface of a controller with an appearance, on the
// theme's background colour (black without a theme).
#pragma once

#include "Sorinex/SorinexTerminalAppearance.h"
#include "Sorinex/SorinexTerminalController.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace sorinex {

class SurfaceContainerView;

class SorinexTerminalView : public QWidget {
    Q_OBJECT

public:
    SorinexTerminalView(std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard,
        SorinexTerminalAppearance appearance, QWidget* parent = nullptr);
    SorinexTerminalView(std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard,
        std::optional<double> fontSize, QWidget* parent = nullptr);

    const std::shared_ptr<SorinexTerminalController>& controller() const { return controller_; }
    bool showsSystemKeyboard() const { return showsSystemKeyboard_; }
    const SorinexTerminalAppearance& appearance() const { return appearance_; }
    // A new value updates the surface, which binds the controller again.
    void setAppearance(SorinexTerminalAppearance appearance);
    void setController(std::shared_ptr<SorinexTerminalController> controller);

    QColor backgroundColor() const;
    SurfaceContainerView* surfaceView() const { return surface_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSurface();

    std::shared_ptr<SorinexTerminalController> controller_;
    bool showsSystemKeyboard_;
    SorinexTerminalAppearance appearance_;
    SurfaceContainerView* surface_;
};

} // namespace sorinex
