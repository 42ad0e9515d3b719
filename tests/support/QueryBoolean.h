// A boolean query parameter as the API server's query conversion reads it: only its first value counts,
// which is false when the parameter is absent, "0" or "false" in any case, and true otherwise, the empty
// value included (so "watch=True", "stdout=yes" and "follow=" are all true).
#pragma once

#include <string_view>

namespace kubetest {

bool queryBoolean(std::string_view rawQuery, std::string_view name);

}  // namespace kubetest
