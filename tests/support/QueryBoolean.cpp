#include "tests/support/QueryBoolean.h"

#include "tests/support/subresources/QueryValues.h"

#include <algorithm>
#include <cctype>

namespace kubetest {

bool queryBoolean(std::string_view rawQuery, std::string_view name) {
    auto values = queryValues(rawQuery, name);
    if (values.empty()) return false;
    const std::string& first = values.front();
    constexpr std::string_view no = "false";
    bool saysFalse = first.size() == no.size() && std::equal(first.begin(), first.end(), no.begin(), [](char a, char b) {
                         return std::tolower(static_cast<unsigned char>(a)) == b;
                     });
    return first != "0" && !saysFalse;
}

}  // namespace kubetest
