// What assistive technology reads for a statistic cell.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::components {

struct StatCellText {
    /// "<label>: <value>"; an empty label still reads ": <value>".
    static std::string accessibilityLabel(std::string_view label, std::string_view value);
};

} // namespace dorvane::components
