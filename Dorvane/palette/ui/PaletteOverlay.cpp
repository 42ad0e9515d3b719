#include "Dorvane/palette/ui/PaletteOverlay.h"

#include "Dorvane/palette/ui/CommandPaletteView.h"

namespace dorvane::palette::ui {

PaletteOverlay::PaletteOverlay(CommandPaletteView* card, QWidget* parent) : ScrimOverlay(card, parent), card_(card)
{
    setAccessibleName("Command palette overlay");
    follow(true);
}

void PaletteOverlay::place()
{
    card_->move((width() - card_->width()) / 2, height() * 12 / 100);
}

} // namespace dorvane::palette::ui
