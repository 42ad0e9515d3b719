#include "Dorvane/components/StatCellText.h"

namespace dorvane::components {

std::string StatCellText::accessibilityLabel(std::string_view label, std::string_view value)
{
    std::string text(label);
    text += ": ";
    text += value;
    return text;
}

} // namespace dorvane::components
