// The shared look: the type scale, the named colours of the light and dark palettes and the spacing
// every view uses. Colours follow the palette they are asked for (a widget's own), so a view that
// reads them at paint time follows the system's light or dark appearance.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace dorvane::components::ui {

enum class TextStyle { largeTitle, title3, headline, body, callout, caption, caption2 };

class DesignTokens {
public:
    // A text style of the scale, sized from the application font so that the user's font size holds.
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, bool monospaced = false);

    static QFont caption() { return font(TextStyle::caption); }
    static QFont caption2() { return font(TextStyle::caption2); }
    static QFont captionMedium() { return font(TextStyle::caption, QFont::Medium); }
    static QFont captionSemibold() { return font(TextStyle::caption, QFont::DemiBold); }
    static QFont callout() { return font(TextStyle::callout); }
    static QFont calloutMedium() { return font(TextStyle::callout, QFont::Medium); }
    static QFont headline() { return font(TextStyle::headline); }
    static QFont title3() { return font(TextStyle::title3); }
    static QFont title3Semibold() { return font(TextStyle::title3, QFont::DemiBold); }
    static QFont captionMono() { return font(TextStyle::caption, QFont::Normal, true); }
    static QFont calloutMono() { return font(TextStyle::callout, QFont::Normal, true); }
    static QFont calloutMonoMedium() { return font(TextStyle::callout, QFont::Medium, true); }
    static QFont bodyMono() { return font(TextStyle::body, QFont::Normal, true); }
    static QFont title3MonoSemibold() { return font(TextStyle::title3, QFont::DemiBold, true); }
    // Digits of the proportional faces Debian ships (DejaVu, Noto) already share one width, which
    // is what an age or a count needs so that it does not jitter as it changes.
    static QFont title3SemiboldDigits() { return font(TextStyle::title3, QFont::DemiBold); }
    static QFont captionDigits() { return font(TextStyle::caption); }
    static QFont largeTitleMedium() { return font(TextStyle::largeTitle, QFont::Medium); }

    // The colour a name stands for in `palette` (light or dark by its window colour).
    static QColor color(SystemColor color, const QPalette& palette);
    static bool isDark(const QPalette& palette);

    // Black at 0.15: the backdrop behind an in-window overlay.
    static QColor scrim();
    // Black at 0.3, with overlayShadowRadius and overlayShadowOffsetY: the shadow of floating panels.
    static QColor overlayShadow();
    static constexpr int overlayShadowRadius = 24;
    static constexpr int overlayShadowOffsetY = 8;
    // Gives a floating panel that shadow.
    static void castOverlayShadow(QWidget* panel);
    // The quaternary fill at half opacity: the background of cards and quiet wells.
    static QColor subtleFill(const QPalette& palette);
    // A tint at 10 %: the background of tinted banners and highlights.
    static QColor tintedBackground(const QColor& tint);

    static constexpr qreal cardCornerRadius = 10;

    // Palettes the views are tested and shown in: the application's light and dark appearance.
    static QPalette lightPalette();
    static QPalette darkPalette();
};

} // namespace dorvane::components::ui
