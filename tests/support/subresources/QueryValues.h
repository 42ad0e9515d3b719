// Every value of a repeated query parameter (command=...&command=...), in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kubetest {

std::vector<std::string> queryValues(std::string_view rawQuery, std::string_view name);

}  // namespace kubetest
