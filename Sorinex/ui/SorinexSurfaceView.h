// Creates and updates the surface widget of a terminal view: every make and update hands it the
// appearance and binds the controller again.
#pragma once

#include "Sorinex/SorinexTerminalAppearance.h"
#include "Sorinex/SorinexTerminalController.h"

#include <memory>
#include <optional>

class QWidget;

namespace sorinex {

class SurfaceContainerView;

struct SorinexSurfaceView {
    std::shared_ptr<SorinexTerminalController> controller;
    // Kept for hosts that pass it; the desktop surface has no on-screen keyboard to show.
    bool showsSystemKeyboard = false;
    SorinexTerminalAppearance appearance;

    SorinexSurfaceView(std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard,
        SorinexTerminalAppearance appearance);
    SorinexSurfaceView(std::shared_ptr<SorinexTerminalController> controller, bool showsSystemKeyboard,
        std::optional<double> fontSize);

    SurfaceContainerView* makeView(QWidget* parent) const;
    void updateView(SurfaceContainerView& view) const;
};

} // namespace sorinex
