#include "Dorvane/components/ui/DesignTokens.h"

#include <QGraphicsDropShadowEffect>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>

namespace dorvane::components::ui {
namespace {

// Sizes of the scale at a 13-pixel body text; other body sizes scale them, captions kept legible.
qreal pixelsAtBody13(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title3: return 16;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::caption: return 11;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

struct Shades {
    QColor light;
    QColor dark;
};

// Breeze's hues, a little deeper on light windows and a little brighter on dark ones so that small
// glyphs keep their contrast on both.
Shades shades(SystemColor color)
{
    switch (color) {
    case SystemColor::green: return {QColor(0x1e, 0x9e, 0x55), QColor(0x3d, 0xd6, 0x7f)};
    case SystemColor::blue: return {QColor(0x1d, 0x7c, 0xc9), QColor(0x4c, 0xb4, 0xf2)};
    case SystemColor::orange: return {QColor(0xe0, 0x6c, 0x00), QColor(0xff, 0x9f, 0x2e)};
    case SystemColor::red: return {QColor(0xd0, 0x33, 0x46), QColor(0xf2, 0x5c, 0x6e)};
    case SystemColor::purple: return {QColor(0x8e, 0x44, 0xad), QColor(0xbb, 0x7b, 0xdc)};
    case SystemColor::gray: return {QColor(0x7f, 0x86, 0x8c), QColor(0x9a, 0xa1, 0xa7)};
    case SystemColor::indigo: return {QColor(0x55, 0x4f, 0xc9), QColor(0x82, 0x7c, 0xf0)};
    case SystemColor::pink: return {QColor(0xd6, 0x33, 0x7a), QColor(0xf2, 0x6d, 0xa6)};
    case SystemColor::teal: return {QColor(0x16, 0x9c, 0x9a), QColor(0x3f, 0xc9, 0xc6)};
    case SystemColor::cyan: return {QColor(0x11, 0x9e, 0xc4), QColor(0x4f, 0xd0, 0xf2)};
    case SystemColor::mint: return {QColor(0x10, 0xa8, 0x8a), QColor(0x5c, 0xe0, 0xc2)};
    case SystemColor::brown: return {QColor(0x9a, 0x6f, 0x4a), QColor(0xc4, 0x98, 0x70)};
    case SystemColor::yellow: return {QColor(0xc9, 0x9a, 0x00), QColor(0xf5, 0xcf, 0x3a)};
    default: return {QColor(0x7f, 0x86, 0x8c), QColor(0x9a, 0xa1, 0xa7)};
    }
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The system's fixed font, unless fontconfig says its face is not fixed-pitch (a face with a few
// double-width glyphs, as Noto Sans Mono has, is "dual"-spaced there and Qt then calls it
// proportional): then the first installed face that is fixed-pitch.
QFont fixedPitchFont()
{
    static const QFont chosen = [] {
        QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (QFontInfo(system).fixedPitch())
            return system;
        QStringList families{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono"),
                             QStringLiteral("Liberation Mono")};
        families += QFontDatabase::families();
        for (const QString& family : families) {
            if (!QFontDatabase::hasFamily(family) || !QFontDatabase::isFixedPitch(family))
                continue;
            QFont font(family);
            font.setStyleHint(QFont::Monospace);
            if (QFontInfo(font).fixedPitch())
                return font;
        }
        return system;
    }();
    return chosen;
}

} // namespace

QFont DesignTokens::font(TextStyle style, QFont::Weight weight, bool monospaced)
{
    const QFont base = QApplication::font();
    const int bodyPixels = QFontInfo(base).pixelSize() > 0 ? QFontInfo(base).pixelSize() : 13;
    QFont font = monospaced ? fixedPitchFont() : base;
    qreal pixels = pixelsAtBody13(style) * bodyPixels / 13.0;
    // A monospaced face reads larger than a proportional one of the same size.
    if (monospaced)
        pixels *= 0.95;
    font.setPixelSize(std::max(9, static_cast<int>(std::lround(pixels))));
    QFont::Weight effective = weight;
    if (style == TextStyle::headline && weight == QFont::Normal)
        effective = QFont::DemiBold;
    font.setWeight(effective);
    return font;
}

bool DesignTokens::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor DesignTokens::color(SystemColor color, const QPalette& palette)
{
    const bool dark = isDark(palette);
    const QColor text = palette.color(QPalette::WindowText);
    switch (color) {
    case SystemColor::primary: return text;
    case SystemColor::secondary: return withAlpha(text, dark ? 0.62 : 0.66);
    case SystemColor::tertiary: return withAlpha(text, dark ? 0.40 : 0.45);
    case SystemColor::quaternary: return withAlpha(text, dark ? 0.20 : 0.16);
    case SystemColor::accent: return palette.color(QPalette::Highlight);
    default: {
        const Shades pair = shades(color);
        return dark ? pair.dark : pair.light;
    }
    }
}

QColor DesignTokens::scrim()
{
    return QColor(0, 0, 0, 38);
}

QColor DesignTokens::overlayShadow()
{
    return QColor(0, 0, 0, 77);
}

void DesignTokens::castOverlayShadow(QWidget* panel)
{
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(overlayShadowRadius);
    shadow->setOffset(0, overlayShadowOffsetY);
    shadow->setColor(overlayShadow());
    panel->setGraphicsEffect(shadow);
}

QColor DesignTokens::subtleFill(const QPalette& palette)
{
    QColor quaternary = color(SystemColor::quaternary, palette);
    quaternary.setAlphaF(quaternary.alphaF() * 0.5f);
    return quaternary;
}

QColor DesignTokens::tintedBackground(const QColor& tint)
{
    return withAlpha(tint, tint.alphaF() * 0.1);
}

namespace {

// One window scheme: the light and dark palettes differ only in these colours.
struct SchemeColours {
    QColor window, base, alternateBase, button, toolTipBase;
    QColor text; // also the window's, the buttons' and the tooltips' text
    int placeholderAlpha;
    QColor highlight, highlightedText, link, mid, dark, light, disabledText;
};

QPalette paletteOf(const SchemeColours& scheme)
{
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.window);
    palette.setColor(QPalette::WindowText, scheme.text);
    palette.setColor(QPalette::Base, scheme.base);
    palette.setColor(QPalette::AlternateBase, scheme.alternateBase);
    palette.setColor(QPalette::Text, scheme.text);
    palette.setColor(QPalette::Button, scheme.button);
    palette.setColor(QPalette::ButtonText, scheme.text);
    palette.setColor(QPalette::Highlight, scheme.highlight);
    palette.setColor(QPalette::HighlightedText, scheme.highlightedText);
    palette.setColor(QPalette::ToolTipBase, scheme.toolTipBase);
    palette.setColor(QPalette::ToolTipText, scheme.text);
    QColor placeholder = scheme.text;
    placeholder.setAlpha(scheme.placeholderAlpha);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Link, scheme.link);
    palette.setColor(QPalette::Mid, scheme.mid);
    palette.setColor(QPalette::Dark, scheme.dark);
    palette.setColor(QPalette::Light, scheme.light);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, scheme.disabledText);
    return palette;
}

} // namespace

QPalette DesignTokens::lightPalette()
{
    return paletteOf({QColor(0xef, 0xf0, 0xf1), QColor(0xff, 0xff, 0xff), QColor(0xf7, 0xf7, 0xf7),
                      QColor(0xfc, 0xfc, 0xfc), QColor(0xf7, 0xf7, 0xf7), QColor(0x23, 0x26, 0x29), 120,
                      QColor(0x3d, 0xae, 0xe9), QColor(0xff, 0xff, 0xff), QColor(0x29, 0x80, 0xb9),
                      QColor(0xc4, 0xc6, 0xc8), QColor(0x88, 0x8e, 0x93), QColor(0xff, 0xff, 0xff),
                      QColor(0xa0, 0xa2, 0xa3)});
}

QPalette DesignTokens::darkPalette()
{
    return paletteOf({QColor(0x20, 0x23, 0x26), QColor(0x14, 0x16, 0x18), QColor(0x1d, 0x1f, 0x22),
                      QColor(0x29, 0x2c, 0x30), QColor(0x29, 0x2c, 0x30), QColor(0xfc, 0xfc, 0xfc), 110,
                      QColor(0x3d, 0xae, 0xe9), QColor(0xfc, 0xfc, 0xfc), QColor(0x1d, 0x99, 0xf3),
                      QColor(0x3b, 0x3f, 0x44), QColor(0x10, 0x11, 0x13), QColor(0x40, 0x45, 0x4a),
                      QColor(0x6e, 0x72, 0x76)});
}

} // namespace dorvane::components::ui
