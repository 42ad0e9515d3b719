#include "Dorvane/components/UsageText.h"

#include "Dorvane/client/Quantity.h"

#include <cmath>
#include <limits>

namespace dorvane::components {

std::string UsageText::millicores(std::int64_t nanocores) { return client::formatMillicoresFromNano(nanocores); }

std::string UsageText::mebibytes(double bytes)
{
    const double mebibytes = std::floor(bytes / 1048576.0);
    if (!std::isfinite(mebibytes) || std::abs(mebibytes) >= 0x1p63)
        return "\u2014";
    return client::formatMebibytes(bytes);
}

std::string UsageText::percent(double part, double whole)
{
    if (!(whole > 0))
        return {};
    // part × 100 first: for whole counts that is exact, and so is the quotient's integer part.
    const double share = std::trunc(part * 100 / whole);
    if (!std::isfinite(share) || std::abs(share) >= 0x1p63)
        return {};
    return " " + std::to_string(static_cast<std::int64_t>(share)) + "%";
}

std::string UsageText::percent(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0)
        return {};
    using Wide = __int128;
    const Wide share = static_cast<Wide>(part) * 100 / whole; // truncates toward zero
    if (share > std::numeric_limits<std::int64_t>::max() || share < std::numeric_limits<std::int64_t>::min())
        return {};
    return " " + std::to_string(static_cast<std::int64_t>(share)) + "%";
}

} // namespace dorvane::components
