// The layer a cluster window lays over its whole content while its palette shows: the dimming
// scrim, which closes the palette when clicked, and the card centred, its top 12 % of the window's
// height below the window's top.
#pragma once

#include "Dorvane/components/ui/ScrimOverlay.h"

namespace dorvane::palette::ui {

class CommandPaletteView;

class PaletteOverlay : public components::ui::ScrimOverlay {
    Q_OBJECT
public:
    /// Takes the card and follows `parent`'s size.
    PaletteOverlay(CommandPaletteView* card, QWidget* parent);
    CommandPaletteView* card() const { return card_; }

protected:
    void place() override;

private:
    CommandPaletteView* card_;
};

} // namespace dorvane::palette::ui
