// The order a file browser gives names: case-insensitive, locale-aware, digit runs by their value
// ("pod-9" before "pod-10"). Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::components {

// Negative, zero or positive as `left` sorts before, with or after `right`.
int localizedStandardCompare(std::string_view left, std::string_view right);

// A byte string whose plain comparison gives the same order as localizedStandardCompare, so that a
// sort computes each row's key once instead of collating inside every comparison.
std::string localizedSortKey(std::string_view text);

// Canonically composed (NFC), so that code-point order does not depend on how a name was spelled.
std::string canonicalText(std::string_view text);

} // namespace dorvane::components
