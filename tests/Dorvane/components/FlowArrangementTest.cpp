#include "Dorvane/components/FlowArrangement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace dorvane::components;

namespace {

// A child with an ideal size that shrinks to any offered width down to `minimum`, keeping its height.
FlowChild box(double idealWidth, double height, double minimum = 0)
{
    return FlowChild{
        [idealWidth] { return idealWidth; },
        [height, minimum](double offered) { return std::pair<double, double>(std::max(offered, minimum), height); },
    };
}

struct Point {
    double x;
    double y;
    bool operator==(const Point&) const = default;
};

std::vector<Point> positions(const FlowArrangement& arrangement)
{
    std::vector<Point> out;
    for (const auto& place : arrangement.placements)
        out.push_back({place.x, place.y});
    return out;
}

constexpr double unlimited = std::numeric_limits<double>::infinity();

} // namespace

TEST(FlowArrangement, WithoutChildrenClaimsTheProposedWidthOnly)
{
    EXPECT_EQ(FlowArrangement::arrange({}, unlimited, 8).width, 0);
    EXPECT_EQ(FlowArrangement::arrange({}, unlimited, 8).height, 0);
    EXPECT_EQ(FlowArrangement::arrange({}, 300, 8).width, 300);
    EXPECT_EQ(FlowArrangement::arrange({}, 300, 8).height, 0);
}

TEST(FlowArrangement, WithoutALimitKeepsOneLineAndDropsTheTrailingSpacing)
{
    const auto arrangement = FlowArrangement::arrange({box(50, 20), box(30, 26), box(40, 10)}, unlimited, 8);
    EXPECT_EQ(positions(arrangement), (std::vector<Point>{{0, 0}, {58, 0}, {96, 0}}));
    EXPECT_EQ(arrangement.width, 136);
    EXPECT_EQ(arrangement.height, 26);
}

TEST(FlowArrangement, WrapsWhenTheNextChildWouldPassTheLine)
{
    struct Case {
        const char* name;
        std::vector<FlowChild> children;
        double width;
        std::vector<Point> expected;
        double height;
    };
    const std::vector<Case> cases{
        {"ends exactly at the line width and stays", {box(50, 20), box(42, 20)}, 100, {{0, 0}, {58, 0}}, 20},
        {"one past the line wraps", {box(50, 20), box(43, 20)}, 100, {{0, 0}, {0, 28}}, 48},
        {"lines as tall as their tallest child", {box(60, 30), box(30, 10), box(70, 12), box(20, 40)}, 100,
         {{0, 0}, {68, 0}, {0, 38}, {78, 38}}, 78},
        {"a child wider than the line stays first on its line", {box(250, 20, 250)}, 100, {{0, 0}}, 20},
        {"a child wider than the line after another starts a new line", {box(30, 20), box(250, 20, 250)}, 100,
         {{0, 0}, {0, 28}}, 48},
        {"zero width puts every child from the second on a line of its own", {box(30, 10), box(30, 10), box(30, 10)},
         0, {{0, 0}, {0, 18}, {0, 36}}, 46},
        {"a negative width counts as zero", {box(30, 10), box(30, 10)}, -40, {{0, 0}, {0, 18}}, 28},
        {"not a number counts as zero", {box(30, 10), box(30, 10)}, std::nan(""), {{0, 0}, {0, 18}}, 28},
    };
    for (const auto& c : cases) {
        const auto arrangement = FlowArrangement::arrange(c.children, c.width, 8);
        EXPECT_EQ(positions(arrangement), c.expected) << c.name;
        EXPECT_EQ(arrangement.height, c.height) << c.name;
        EXPECT_EQ(arrangement.width, std::isfinite(c.width) && c.width > 0 ? c.width : 0) << c.name;
    }
}

TEST(FlowArrangement, OffersEachChildAtMostTheLineWidth)
{
    std::vector<double> offers;
    const auto recording = [&](double ideal) {
        return FlowChild{[ideal] { return ideal; },
                         [&offers](double offered) {
                             offers.push_back(offered);
                             return std::pair<double, double>(offered, 10);
                         }};
    };
    const auto arrangement = FlowArrangement::arrange({recording(80), recording(300), recording(20)}, 120, 4);
    EXPECT_EQ(offers, (std::vector<double>{80, 120, 20}));
    // The second child shrinks to the whole line and wraps; the third no longer fits beside it.
    EXPECT_EQ(positions(arrangement), (std::vector<Point>{{0, 0}, {0, 14}, {0, 28}}));
    offers.clear();
    FlowArrangement::arrange({recording(80)}, -5, 4);
    EXPECT_EQ(offers, (std::vector<double>{0}));
}
