/*
 * Checks how a flow layout breaks items into lines, by giving it blocks of known size and
 * comparing exact geometries. The host must be shown and events processed before geometries are
 * read, since that is when the layout places its items. The host owns the layout and the blocks.
 */
#include "Dorvane/components/ui/FlowLayout.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace dorvane::components::ui;

namespace {

// A widget with a fixed preferred size that can shrink to nothing.
class Block : public QWidget {
public:
    // With no minimum, only the layout decides how far a block is narrowed.
    Block(int width, int height) : hint_(width, height) { setMinimumSize(0, 0); }
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    QSize hint_;
};

} // namespace

TEST(FlowLayout, PlacesItemsOnLinesAndReportsItsHeightForAWidth)
{
    dorvane::test::uiApplication();
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    std::vector<Block*> blocks;
    for (QSize size : {QSize(60, 30), QSize(30, 10), QSize(70, 12), QSize(20, 40)}) {
        blocks.push_back(new Block(size.width(), size.height()));
        flow->addWidget(blocks.back());
    }
    // All four on a single line: 180 of items and three gaps of 8 give 204, as tall as the
    // tallest.
    EXPECT_EQ(flow->sizeHint(), QSize(60 + 8 + 30 + 8 + 70 + 8 + 20, 40));
    EXPECT_TRUE(flow->hasHeightForWidth());
    // 60 + 8 + 30 = 98 fits into 100 and the 70 does not, so it opens a second line, where 70 + 8
    // + 20 = 98 fits again. The tallest items, 30 and 40, set the line heights.
    EXPECT_EQ(flow->heightForWidth(100), 30 + 8 + 40);
    host.resize(100, 78);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(blocks[0]->geometry(), QRect(0, 0, 60, 30));
    EXPECT_EQ(blocks[1]->geometry(), QRect(68, 0, 30, 10)) << "shorter items sit at the top of their line";
    EXPECT_EQ(blocks[2]->geometry(), QRect(0, 38, 70, 12));
    EXPECT_EQ(blocks[3]->geometry(), QRect(78, 38, 20, 40));
}

TEST(FlowLayout, NarrowsAnItemWiderThanTheLine)
{
    dorvane::test::uiApplication();
    QWidget host;
    auto* flow = new FlowLayout(6, &host);
    auto* first = new Block(40, 20);
    auto* wide = new Block(400, 20);
    flow->addWidget(first);
    flow->addWidget(wide);
    host.resize(150, flow->heightForWidth(150));
    host.show();
    QApplication::processEvents();
    // The wide block moves below the first line, at 20 + 6 = 26, and is cut from 400 to the full
    // 150.
    EXPECT_EQ(wide->geometry(), QRect(0, 26, 150, 20));
}

TEST(FlowLayout, SkipsHiddenItems)
{
    dorvane::test::uiApplication();
    QWidget host;
    auto* flow = new FlowLayout(4, &host);
    auto* a = new Block(30, 10);
    auto* hidden = new Block(30, 10);
    auto* b = new Block(30, 10);
    flow->addWidget(a);
    flow->addWidget(hidden);
    flow->addWidget(b);
    hidden->hide();
    host.resize(200, 10);
    host.show();
    QApplication::processEvents();
    // 30 + 4: the hidden block takes neither its width nor a second gap.
    EXPECT_EQ(b->geometry().topLeft(), QPoint(34, 0));
}
