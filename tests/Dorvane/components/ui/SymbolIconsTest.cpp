#include "Dorvane/components/ui/SymbolIcons.h"

#include "Dorvane/components/ConnectionDisplayState.h"
#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/StatusSeverity.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace dorvane::components;
using dorvane::components::ui::SymbolIcons;

namespace {

// Every symbol name a view of the application asks for.
const std::vector<std::string_view> symbolsInUse{
    "antenna.radiowaves.left.and.right",
    "arrow.clockwise",
    "arrow.down.to.line",
    "arrow.left.arrow.right",
    "arrow.triangle.2.circlepath",
    "arrow.triangle.2.circlepath.circle.fill",
    "arrow.triangle.branch",
    "arrow.triangle.merge",
    "arrow.trianglehead.2.clockwise.rotate.90",
    "arrow.trianglehead.clockwise",
    "arrow.up.arrow.down",
    "arrow.up.forward.square",
    "arrow.uturn.backward",
    "arrow.uturn.left.circle",
    "bell",
    "bell.badge",
    "bolt",
    "building.columns",
    "cable.connector",
    "chart.pie",
    "checkerboard.shield",
    "checkmark",
    "checkmark.circle",
    "checkmark.circle.fill",
    "checkmark.seal",
    "chevron.down",
    "chevron.down.circle",
    "chevron.up",
    "chevron.up.chevron.down",
    "circle",
    "circle.dashed",
    "circle.dotted",
    "circle.fill",
    "circle.grid.3x3",
    "clock",
    "clock.arrow.circlepath",
    "clock.badge.exclamationmark",
    "cube",
    "cube.transparent",
    "doc",
    "doc.on.doc",
    "dot.radiowaves.left.and.right",
    "ellipsis.circle",
    "exclamationmark.circle.fill",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "externaldrive",
    "externaldrive.badge.checkmark",
    "externaldrive.connected.to.line.below",
    "eye",
    "eye.slash",
    "flag.slash",
    "folder",
    "folder.badge.questionmark",
    "gauge.with.needle",
    "globe",
    "helm",
    "hourglass",
    "hourglass.circle.fill",
    "info.circle",
    "key",
    "key.fill",
    "leaf",
    "line.3.horizontal.decrease.circle",
    "line.3.horizontal.decrease.circle.fill",
    "link",
    "link.badge.plus",
    "link.circle",
    "list.number",
    "lock",
    "lock.fill",
    "lock.open",
    "lock.shield",
    "lock.shield.fill",
    "lock.slash",
    "magnifyingglass",
    "minus",
    "minus.circle.fill",
    "network",
    "nosign",
    "paintbrush",
    "pause.fill",
    "pencil",
    "person.and.background.dotted",
    "person.badge.key",
    "play.circle",
    "play.fill",
    "plus",
    "point.3.connected.trianglepath.dotted",
    "puzzlepiece",
    "puzzlepiece.extension",
    "questionmark.circle",
    "questionmark.circle.fill",
    "questionmark.folder",
    "questionmark.square.dashed",
    "rectangle.3.group",
    "rectangle.connected.to.line.below",
    "rectangle.grid.2x2",
    "rectangle.split.3x1",
    "rectangle.stack",
    "ruler",
    "safari",
    "server.rack",
    "shield.lefthalf.filled",
    "shippingbox",
    "sidebar.right",
    "slider.horizontal.3",
    "square.and.arrow.down",
    "square.dashed",
    "square.grid.2x2",
    "square.on.square",
    "square.stack.3d.up",
    "square.stack.3d.up.slash",
    "star",
    "star.slash",
    "stop.circle",
    "tag",
    "text.justify.leading",
    "timer",
    "trash",
    "tray.and.arrow.down",
    "wind",
    "xmark",
    "xmark.circle",
    "xmark.circle.fill",
    "xmark.octagon.fill",
    "xmark.seal",
};

} // namespace

TEST(SymbolIcons, EverySymbolInUseResolvesToAnInstalledIconFile)
{
    dorvane::test::uiApplication();
    for (std::string_view symbol : symbolsInUse) {
        const QString name = SymbolIcons::iconName(symbol);
        ASSERT_FALSE(name.isEmpty()) << symbol << " has no row in the table";
        const QStringList files = SymbolIcons::iconFiles(symbol);
        ASSERT_FALSE(files.isEmpty()) << symbol << " -> " << name.toStdString() << " is not installed";
        for (const QString& file : files)
            EXPECT_TRUE(QFileInfo(file).isReadable()) << file.toStdString();
        EXPECT_FALSE(SymbolIcons::icon(symbol).isNull()) << symbol;
    }
}

TEST(SymbolIcons, TableIsSortedWithOneRowPerSymbol)
{
    dorvane::test::uiApplication(); // the tinted pixmap needs one
    const auto& table = SymbolIcons::table();
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].first, table[i].first) << table[i].first;
    EXPECT_EQ(SymbolIcons::iconName("no.such.symbol"), QString());
    EXPECT_TRUE(SymbolIcons::iconFiles("no.such.symbol").isEmpty());
    EXPECT_TRUE(SymbolIcons::tintedPixmap("no.such.symbol", 16, Qt::red, 1).isNull());
}

TEST(SymbolIcons, TheSymbolsTheCoreNamesAreInTheTable)
{
    std::set<std::string_view> named;
    for (auto severity : {StatusSeverity::ok, StatusSeverity::progressing, StatusSeverity::warning,
                          StatusSeverity::error, StatusSeverity::terminating, StatusSeverity::inactive,
                          StatusSeverity::unknown})
        named.insert(severitySymbolName(severity));
    for (auto state : allConnectionDisplayStates)
        named.insert(connectionStateSymbolName(state));
    for (const char* key : {"|pods", "apps|deployments", "apps|statefulsets", "apps|daemonsets", "apps|replicasets",
                            "batch|jobs", "batch|cronjobs", "|services", "discovery.k8s.io|endpointslices",
                            "networking.k8s.io|ingresses", "networking.k8s.io|ingressclasses",
                            "networking.k8s.io|networkpolicies", "|persistentvolumeclaims", "|persistentvolumes",
                            "storage.k8s.io|storageclasses", "storage.k8s.io|volumeattachments", "|configmaps",
                            "|secrets", "|resourcequotas", "|limitranges", "autoscaling|horizontalpodautoscalers",
                            "policy|poddisruptionbudgets", "|serviceaccounts", "rbac.authorization.k8s.io|roles",
                            "rbac.authorization.k8s.io|rolebindings", "rbac.authorization.k8s.io|clusterroles",
                            "rbac.authorization.k8s.io|clusterrolebindings", "|nodes", "|namespaces", "|events",
                            "apiextensions.k8s.io|customresourcedefinitions", "coordination.k8s.io|leases",
                            "|podtemplates", "example.com|widgets"}) {
        const std::string_view text(key);
        const auto bar = text.find('|');
        named.insert(kindAppearance(text.substr(0, bar), text.substr(bar + 1)).symbolName);
    }
    for (std::string_view symbol : named)
        EXPECT_FALSE(SymbolIcons::iconName(symbol).isEmpty()) << symbol;
}

TEST(SymbolIcons, TintedPixmapDrawsOnlyInTheTint)
{
    dorvane::test::uiApplication();
    const QColor tint(0xd0, 0x33, 0x46);
    const QPixmap pixmap = SymbolIcons::tintedPixmap("xmark.octagon.fill", 16, tint, 2.0);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Edge pixels lose a little precision to premultiplied alpha; solid ones must be exact.
            if (pixel.alpha() < 128)
                continue;
            ++drawn;
            EXPECT_LE(std::abs(pixel.red() - tint.red()), 3) << x << "," << y;
            EXPECT_LE(std::abs(pixel.green() - tint.green()), 3) << x << "," << y;
            EXPECT_LE(std::abs(pixel.blue() - tint.blue()), 3) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 40);
}

// Line glyphs stay line drawings at every size a view asks for: the theme's larger files of some of
// them are full-colour pictures that a tint would turn into a plain disc.
TEST(SymbolIcons, LineGlyphsStayOpenAtEverySize)
{
    dorvane::test::uiApplication();
    const std::vector<std::pair<std::string_view, int>> cases{
        {"clock.arrow.circlepath", 14}, {"clock.arrow.circlepath", 28}, {"clock.arrow.circlepath", 48},
        {"clock", 14},                  {"clock", 40},                  {"magnifyingglass", 14},
        {"magnifyingglass", 32},
    };
    for (const auto& [symbol, size] : cases) {
        const QImage glyph = SymbolIcons::tintedPixmap(symbol, size, Qt::black, 1).toImage();
        ASSERT_EQ(glyph.size(), QSize(size, size)) << symbol;
        int drawn = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                drawn += qAlpha(glyph.pixel(x, y)) > 128 ? 1 : 0;
        // A filled disc covers about 0.78 of its square; a line glyph well under half.
        EXPECT_LT(double(drawn) / (size * size), 0.45) << symbol << " at " << size;
        EXPECT_GT(drawn, 0) << symbol << " at " << size;
    }
}

// A status chip's symbols are a circle or an octagon with their mark cut out, never the theme's
// rounded squares, which read as check boxes.
TEST(SymbolIcons, StatusSymbolsAreRoundOrOctagonalWithTheirMarkCutOut)
{
    dorvane::test::uiApplication();
    for (std::string_view symbol : {"checkmark.circle.fill", "xmark.octagon.fill", "minus.circle.fill",
                                    "questionmark.circle.fill", "checkmark.circle"}) {
        const QImage glyph = SymbolIcons::tintedPixmap(symbol, 16, Qt::black, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(glyph.size(), QSize(32, 32)) << symbol;
        for (const QPoint corner : {QPoint(3, 3), QPoint(28, 3), QPoint(3, 28), QPoint(28, 28)})
            EXPECT_LT(qAlpha(glyph.pixel(corner)), 40) << symbol << " corner " << corner.x() << "," << corner.y();
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += qAlpha(glyph.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(drawn, 60) << symbol;
        EXPECT_LT(double(drawn) / (32 * 32), 0.72) << symbol << ": the mark is cut out or the shape outlined";
    }
}
