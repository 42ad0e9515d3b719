// Where a wrapping layout puts its children: left to right at their ideal widths (never wider than
// the line), a new line when the next child would pass the line's width, `spacing` between children
// and between lines. Pure, so that the layout's geometry is tested without widgets.
#pragma once

#include <functional>
#include <vector>

namespace dorvane::components {

struct FlowChild {
    // The width the child takes when offered no size at all.
    std::function<double()> idealWidth;
    // The size the child answers when offered `width` and no height: (width, height).
    std::function<std::pair<double, double>(double width)> sizeForWidth;
};

struct FlowArrangement {
    struct Placement {
        double x = 0;
        double y = 0;
        double width = 0;  // as the child answered
        double height = 0; // as the child answered
        double offeredWidth = 0;
    };
    std::vector<Placement> placements;
    double width = 0;
    double height = 0;

    // A negative width or one that is not a number counts as 0; positive infinity means no limit (one
    // line, as wide as its children). A child at the start of a line stays there however wide it is;
    // one that ends exactly at the line's width stays on the line. With a finite line width the
    // arrangement claims that whole width.
    static FlowArrangement arrange(const std::vector<FlowChild>& children, double lineWidth, double spacing);
};

} // namespace dorvane::components
