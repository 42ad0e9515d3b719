#include "Dorvane/components/ui/SymbolIcons.h"

#include "Dorvane/components/ui/StatusGlyphs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>

#include <algorithm>

namespace dorvane::components::ui {
namespace {

// Glyphs of the theme: monochrome ones, and coloured emblems whose white marks become cut-outs when
// tinted (a warning triangle keeps its exclamation mark).
const std::vector<SymbolIcons::Entry> entries{
    {"antenna.radiowaves.left.and.right", "network-wireless-symbolic"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.to.line", "go-bottom"},
    {"arrow.left.arrow.right", "transform-move-horizontal"},
    {"arrow.triangle.2.circlepath", "media-playlist-repeat"},
    {"arrow.triangle.2.circlepath.circle.fill", "view-refresh"},
    {"arrow.triangle.branch", "branch"},
    {"arrow.triangle.merge", "vcs-merge"},
    {"arrow.trianglehead.2.clockwise.rotate.90", "object-rotate-right"},
    {"arrow.trianglehead.clockwise", "view-refresh"},
    {"arrow.up.arrow.down", "view-sort"},
    {"arrow.up.forward.square", "document-open-remote"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.left.circle", "document-revert"},
    {"bell", "notifications"},
    {"bell.badge", "notifications"},
    {"bolt", "run-build"},
    {"building.columns", "view-bank"},
    {"cable.connector", "network-connect"},
    {"chart.pie", "office-chart-pie"},
    {"checkerboard.shield", "security-medium"},
    {"checkmark", "checkmark"},
    {"checkmark.circle", "dialog-ok"},
    {"checkmark.circle.fill", "emblem-checked"},
    {"checkmark.seal", "security-high"},
    {"chevron.down", "go-down"},
    {"chevron.down.circle", "go-down"},
    {"chevron.up", "go-up"},
    {"chevron.up.chevron.down", "view-sort"},
    {"circle", "draw-circle"},
    {"circle.dashed", "content-loading-symbolic"},
    {"circle.dotted", "content-loading-symbolic"},
    {"circle.fill", "media-record-symbolic"},
    {"circle.grid.3x3", "view-app-grid-symbolic"},
    {"clock", "clock"},
    {"clock.arrow.circlepath", "view-history"},
    {"clock.badge.exclamationmark", "appointment-missed-symbolic"},
    {"cube", "draw-cuboid"},
    {"cube.transparent", "draw-cuboid"},
    {"doc", "document-new"},
    {"doc.on.doc", "edit-copy"},
    {"dot.radiowaves.left.and.right", "network-wireless-hotspot"},
    {"ellipsis.circle", "view-more-horizontal-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important"},
    {"exclamationmark.triangle", "data-warning"},
    {"exclamationmark.triangle.fill", "emblem-warning"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"externaldrive.badge.checkmark", "drive-partition"},
    {"externaldrive.connected.to.line.below", "drive-removable-media"},
    {"eye", "view-visible"},
    {"eye.slash", "view-hidden"},
    {"flag.slash", "flag"},
    {"folder", "folder"},
    {"folder.badge.questionmark", "folder-open-symbolic"},
    {"gauge.with.needle", "speedometer"},
    {"globe", "globe"},
    {"helm", "package"},
    {"hourglass", "chronometer"},
    {"hourglass.circle.fill", "chronometer"},
    {"info.circle", "help-about"},
    {"key", "password-show-on"},
    {"key.fill", "password-copy"},
    {"leaf", "games-config-background"},
    {"line.3.horizontal.decrease.circle", "view-filter"},
    {"line.3.horizontal.decrease.circle.fill", "filter-symbolic"},
    {"link", "link"},
    {"link.badge.plus", "insert-link"},
    {"link.circle", "edit-link"},
    {"list.number", "format-list-ordered"},
    {"lock", "object-locked"},
    {"lock.fill", "object-locked"},
    {"lock.open", "object-unlocked"},
    {"lock.shield", "security-medium-symbolic"},
    {"lock.shield.fill", "security-high-symbolic"},
    {"lock.slash", "object-unlocked"},
    {"magnifyingglass", "edit-find"},
    {"minus", "list-remove"},
    {"minus.circle.fill", "emblem-remove"},
    {"network", "network-wired-symbolic"},
    {"nosign", "action-unavailable-symbolic"},
    {"paintbrush", "draw-brush"},
    {"pause.fill", "media-playback-pause"},
    {"pencil", "document-edit"},
    {"person.and.background.dotted", "user-identity"},
    {"person.badge.key", "im-user"},
    {"play.circle", "media-playback-start"},
    {"play.fill", "media-playback-start-symbolic"},
    {"plus", "list-add"},
    {"point.3.connected.trianglepath.dotted", "emblem-shared"},
    {"puzzlepiece", "plugins"},
    {"puzzlepiece.extension", "libpeas-plugin"},
    {"questionmark.circle", "paint-unknown"},
    {"questionmark.circle.fill", "emblem-question"},
    {"questionmark.folder", "folder-open-symbolic"},
    {"questionmark.square.dashed", "paint-unknown"},
    {"rectangle.3.group", "view-list-icons"},
    {"rectangle.connected.to.line.below", "network-wired"},
    {"rectangle.grid.2x2", "view-grid-symbolic"},
    {"rectangle.split.3x1", "view-split-left-right"},
    {"rectangle.stack", "view-list-details"},
    {"ruler", "measure"},
    {"safari", "globe"},
    {"server.rack", "network-server-symbolic"},
    {"shield.lefthalf.filled", "security-medium-symbolic"},
    {"shippingbox", "package"},
    {"sidebar.right", "sidebar-expand-right"},
    {"slider.horizontal.3", "configure"},
    {"square.and.arrow.down", "document-save"},
    {"square.dashed", "select-rectangular"},
    {"square.grid.2x2", "view-grid"},
    {"square.on.square", "edit-duplicate"},
    {"square.stack.3d.up", "dialog-layers"},
    {"square.stack.3d.up.slash", "layer-visible-off"},
    {"star", "starred-symbolic"},
    {"star.slash", "non-starred-symbolic"},
    {"stop.circle", "media-playback-stop"},
    {"tag", "tag"},
    {"text.justify.leading", "format-justify-left"},
    {"timer", "chronometer"},
    {"trash", "user-trash-symbolic"},
    {"tray.and.arrow.down", "folder-download-symbolic"},
    {"wind", "games-config-background"},
    {"xmark", "edit-delete-remove"},
    {"xmark.circle", "dialog-cancel"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"xmark.octagon.fill", "emblem-error"},
    {"xmark.seal", "security-low-symbolic"},
};

const QString themeName = QStringLiteral("breeze");
const QStringList contexts{"actions", "status", "places", "devices", "emblems", "applets",
                           "categories", "preferences", "apps", "mimetypes"};
// Sizes in Breeze's folders; "symbolic" holds scalable glyphs drawn on a 16-pixel grid.
const std::vector<std::pair<QString, int>> sizes{{"12", 12}, {"16", 16}, {"symbolic", 16}, {"22", 22},
                                                 {"24", 24}, {"32", 32},  {"48", 48},         {"64", 64}};

QString themeFolder()
{
    static const QString folder = [] {
        QStringList roots = QIcon::themeSearchPaths();
        roots << QStringLiteral("/usr/share/icons") << QStringLiteral("/usr/local/share/icons");
        for (const QString& root : roots) {
            const QString candidate = QDir(root).filePath(themeName);
            if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("index.theme"))))
                return candidate;
        }
        return QString();
    }();
    return folder;
}

} // namespace

const std::vector<SymbolIcons::Entry>& SymbolIcons::table()
{
    return entries;
}

QString SymbolIcons::iconName(std::string_view symbol)
{
    const auto found = std::lower_bound(entries.begin(), entries.end(), symbol,
                                        [](const Entry& entry, std::string_view key) { return entry.first < key; });
    if (found == entries.end() || found->first != symbol)
        return {};
    return QString::fromUtf8(found->second.data(), static_cast<qsizetype>(found->second.size()));
}

QStringList SymbolIcons::iconFiles(std::string_view symbol)
{
    const QString name = iconName(symbol);
    const QString folder = themeFolder();
    if (name.isEmpty() || folder.isEmpty())
        return {};
    QStringList files;
    for (const auto& [sizeFolder, size] : sizes) {
        for (const QString& context : contexts) {
            const QString path = QStringLiteral("%1/%2/%3/%4.svg").arg(folder, context, sizeFolder, name);
            if (QFileInfo::exists(path)) {
                files << path;
                break;
            }
        }
    }
    return files;
}

QIcon SymbolIcons::icon(std::string_view symbol)
{
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // One drawing for every size: an SVG icon keeps only the last file added, and the theme's
    // large sizes are often full-colour pictures (a clock face) that tint into a plain disc. The
    // glyph drawn for 16 pixels is vector and scales cleanly; a symbol without one keeps its largest.
    const QStringList files = iconFiles(symbol);
    QIcon icon;
    if (!files.isEmpty()) {
        const auto glyph = std::find_if(files.begin(), files.end(), [](const QString& file) {
            const QString sizeFolder = QFileInfo(QFileInfo(file).path()).fileName();
            const auto size = std::find_if(sizes.begin(), sizes.end(),
                                           [&](const auto& entry) { return entry.first == sizeFolder; });
            return size != sizes.end() && size->second >= 16;
        });
        icon = QIcon(glyph == files.end() ? files.back() : *glyph);
    }
    cache.insert(key, icon);
    return icon;
}

QPixmap SymbolIcons::tintedPixmap(std::string_view symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    if (auto drawn = StatusGlyphs::draw(symbol, qRound(size * devicePixelRatio), color)) {
        QPixmap glyph = QPixmap::fromImage(*drawn);
        glyph.setDevicePixelRatio(devicePixelRatio);
        return glyph;
    }
    const QIcon source = icon(symbol);
    if (source.isNull() || size <= 0)
        return {};
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap glyph = source.pixmap(QSize(pixels, pixels));
    if (glyph.size() != QSize(pixels, pixels))
        glyph = glyph.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Every drawn pixel takes the tint; near-white ones (the marks inside coloured emblems) are cut
    // out, so that a filled symbol keeps its inner shape.
    QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int lightest = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const qreal cut = std::clamp((lightest / 255.0 - 0.75) / 0.2, 0.0, 1.0);
            const int alpha = qRound(qAlpha(pixel) * (1.0 - cut) * color.alphaF());
            line[x] = qRgba(color.red(), color.green(), color.blue(), alpha);
        }
    }
    QPixmap tinted = QPixmap::fromImage(image);
    tinted.setDevicePixelRatio(devicePixelRatio);
    return tinted;
}

} // namespace dorvane::components::ui
