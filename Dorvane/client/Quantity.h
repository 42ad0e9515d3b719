// Kubernetes quantity texts ("250m", "1Gi", "2") read as numbers and written as millicores or mebibytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::client {

// The quantity as a real number (cores for CPU, bytes for memory); none when the text is not one.
std::optional<double> parseQuantity(std::string_view text);

// The quantity in exact billionths ("100m" is 100000000, "1Gi" is 1073741824000000000), rounded up
// to a whole billionth; none when the text is not a quantity or the value does not fit. Sums of
// container usage add these integers, since adding doubles would round ("100m" + "200m" must be
// "300m", not "301m").
std::optional<std::int64_t> parseNanoQuantity(std::string_view text);

// "<n>m" with n = cores x 1000 rounded up. The value is first snapped to a whole billionth, the finest
// unit a quantity can carry, so that the rounding error of a double sum does not add a millicore.
std::string formatMillicores(double cores);
// The same for an exact billionth count (nanocores).
std::string formatMillicoresFromNano(std::int64_t nanocores);

// "<n>Mi" with n = bytes / 2^20 rounded down.
std::string formatMebibytes(double bytes);

} // namespace dorvane::client
