// The one table from the symbol names views ask for to the freedesktop icons of the Breeze theme,
// and the symbol drawn in one colour, as a monochrome glyph.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::components::ui {

class SymbolIcons {
public:
    using Entry = std::pair<std::string_view, std::string_view>; // symbol name, icon name

    // Every symbol the application draws, with its icon name, sorted by symbol name.
    static const std::vector<Entry>& table();
    // The icon name of `symbol`; empty when the table has no row for it.
    static QString iconName(std::string_view symbol);
    // The Breeze files that draw `symbol`, smallest size first; empty when none is installed.
    static QStringList iconFiles(std::string_view symbol);
    // The icon drawn from one of those files (the 16-pixel glyph where there is one); a null icon
    // for an unknown symbol or a missing theme.
    static QIcon icon(std::string_view symbol);
    // The glyph `size` device-independent pixels square, every drawn pixel in `color` (its alpha kept),
    // at the device pixel ratio `devicePixelRatio`. A null pixmap when the symbol has no icon.
    static QPixmap tintedPixmap(std::string_view symbol, int size, const QColor& color, qreal devicePixelRatio);
};

} // namespace dorvane::components::ui
