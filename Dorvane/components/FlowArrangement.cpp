#include "Dorvane/components/FlowArrangement.h"

#include <algorithm>
#include <cmath>

namespace dorvane::components {

FlowArrangement FlowArrangement::arrange(const std::vector<FlowChild>& children, double lineWidth, double spacing)
{
    const double limit = lineWidth >= 0 ? lineWidth : 0; // NaN compares false and lands on 0 as well
    FlowArrangement result;
    result.placements.reserve(children.size());
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    double rightEdge = 0;
    for (const FlowChild& child : children) {
        const double offered = std::min(limit, child.idealWidth());
        const auto [w, h] = child.sizeForWidth(offered);
        if (x > 0 && x + w > limit) {
            y += lineHeight + spacing;
            lineHeight = 0;
            x = 0;
        }
        result.placements.push_back({x, y, w, h, offered});
        lineHeight = std::max(lineHeight, h);
        rightEdge = std::max(rightEdge, x + w);
        x += w + spacing;
    }
    result.width = std::isfinite(limit) ? limit : rightEdge;
    result.height = y + lineHeight;
    return result;
}

} // namespace dorvane::components
