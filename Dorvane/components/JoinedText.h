// Texts joined with a separator between every two of them, empty ones included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvane::components {

std::string joined(const std::vector<std::string>& parts, std::string_view separator);

} // namespace dorvane::components
