/*
 * Checks when a key and its value stand side by side and when the value moves below the key, and
 * how each wraps. The metrics rule is tested with plain numbers first; the row tests then apply it
 * through layOut, which gives the row a width and the height it asks for at that width. Value
 * widths come from the label's own font, so the thresholds hold for whatever font is in use.
 */
#include "Dorvane/components/ui/KeyValueRow.h"

#include "Dorvane/components/KeyValueRowMetrics.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <gtest/gtest.h>

using namespace dorvane::components;
using namespace dorvane::components::ui;

namespace {

// Shows the row before resizing it, as Qt holds back resize events for a widget that is not
// visible, and lets pending events run so that the geometries are final.
void layOut(KeyValueRow& row, int width)
{
    row.show();
    row.resize(width, row.heightForWidth(width));
    QApplication::processEvents();
}

} // namespace

// Both conditions must hold: a width of at least 480, and room for the 140 key column, the gap of
// 12 and the value. A value of 500 therefore needs 652, while a value of 10 still needs 480.
TEST(KeyValueRowMetrics, NeedsFourHundredEightyOrRoomForTheValue)
{
    EXPECT_TRUE(KeyValueRowMetrics::fitsSideBySide(480, 10));
    EXPECT_FALSE(KeyValueRowMetrics::fitsSideBySide(479, 10));
    EXPECT_TRUE(KeyValueRowMetrics::fitsSideBySide(652, 500));
    EXPECT_FALSE(KeyValueRowMetrics::fitsSideBySide(651, 500));
}

TEST(KeyValueRow, SwitchesToStackedBelowItsSideBySideWidth)
{
    dorvane::test::uiApplication();
    KeyValueRow row(QStringLiteral("Node"), QStringLiteral("kind-worker"), true);
    layOut(row, 480);
    EXPECT_TRUE(row.isSideBySide());
    EXPECT_EQ(row.keyLabel()->geometry().width(), 140);
    // 140 for the key column and 12 for the gap.
    EXPECT_EQ(row.valueLabel()->geometry().left(), 152);
    EXPECT_EQ(row.keyLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The key's first line and the value share one baseline.
    EXPECT_EQ(row.keyLabel()->geometry().top() + QFontMetrics(row.keyLabel()->font()).ascent(),
              row.valueLabel()->geometry().top() + QFontMetrics(row.valueLabel()->font()).ascent());

    layOut(row, 479);
    EXPECT_FALSE(row.isSideBySide());
    EXPECT_EQ(row.keyLabel()->geometry().left(), 0);
    EXPECT_EQ(row.valueLabel()->geometry().left(), 0);
    // bottom() is the last row of pixels inside the key, so 1 reaches its outer edge and 2 is the
    // gap.
    EXPECT_EQ(row.valueLabel()->geometry().top(), row.keyLabel()->geometry().bottom() + 1 + 2);
    EXPECT_EQ(row.valueLabel()->width(), 479);
}

TEST(KeyValueRow, ALongValueStacksAndWrapsEvenWhenWide)
{
    dorvane::test::uiApplication();
    const QString value = QStringLiteral("registry.example.com/team/payments/api-gateway:2026.12.15-rc3 "
                                         "with a long digest sha256:0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    KeyValueRow row(QStringLiteral("Image"), value, true);
    // One pixel more than the measured text is the least width at which the row still counts the
    // value as fitting; one pixel less, below, stacks it.
    const int valueWidth = QFontMetrics(row.valueLabel()->font()).horizontalAdvance(value) + 1;
    layOut(row, 140 + 12 + valueWidth);
    EXPECT_TRUE(row.isSideBySide());
    layOut(row, 140 + 12 + valueWidth - 1);
    EXPECT_FALSE(row.isSideBySide());
    // Wider than 480, yet still stacked, because this value needs more than the room beside the
    // key.
    layOut(row, 600);
    EXPECT_FALSE(row.isSideBySide());
    EXPECT_GT(row.valueLabel()->height(), 2 * QFontMetrics(row.valueLabel()->font()).height() - 2)
        << "the value wraps onto further lines";
    EXPECT_EQ(row.valueLabel()->text(), value) << "and is never truncated";
}

TEST(KeyValueRow, ALongKeyWrapsInItsColumnAndTheRowGrows)
{
    dorvane::test::uiApplication();
    KeyValueRow shortKey(QStringLiteral("app"), QStringLiteral("web"), true);
    KeyValueRow longKey(QStringLiteral("service.beta.kubernetes.io/aws-load-balancer-backend-protocol"),
                        QStringLiteral("web"), true);
    layOut(shortKey, 600);
    layOut(longKey, 600);
    EXPECT_TRUE(longKey.isSideBySide());
    // The short key fits on one line, so the extra height comes from the long key's wrapping.
    EXPECT_GT(longKey.height(), shortKey.height());
    EXPECT_EQ(longKey.keyLabel()->width(), 140);
}

TEST(KeyValueRow, CutsTheValueAtItsLineLimit)
{
    dorvane::test::uiApplication();
    QString value;
    for (int i = 0; i < 40; ++i)
        value += QStringLiteral("word%1 ").arg(i);
    KeyValueRow row(QStringLiteral("kubectl.kubernetes.io/last-applied-configuration"), value, true);
    row.setMaximumValueLines(3);
    layOut(row, 300);
    EXPECT_FALSE(row.isSideBySide());
    EXPECT_LE(row.valueLabel()->height(), 3 * QFontMetrics(row.valueLabel()->font()).lineSpacing());
    EXPECT_TRUE(row.valueLabel()->text().endsWith(QStringLiteral("…")));
    // Only the label's text is shortened, so value() can still give out the full string.
    EXPECT_EQ(row.value(), value) << "the row keeps the whole value";
}
