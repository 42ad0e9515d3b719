// CPU and memory amounts as the metric cards write them, safe for any value a quantity text can give.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane::components {

struct UsageText {
    /// "<n>m", the nanocores rounded up to a whole millicore: exact, so 100m + 200m reads "300m".
    static std::string millicores(std::int64_t nanocores);
    /// "<n>Mi", the bytes rounded down to a whole mebibyte; "—" for a value that is not finite or
    /// whose mebibyte count does not fit 64 bits (only absurd quantity texts give one).
    static std::string mebibytes(double bytes);
    /// " <n>%" with n = part ÷ whole × 100 rounded toward zero; empty unless whole > 0 and the
    /// result is finite and fits.
    static std::string percent(double part, double whole);
    /// The same from exact counts (nanocores), free of rounding: 290m of 1 reads " 29%".
    static std::string percent(std::int64_t part, std::int64_t whole);
};

} // namespace dorvane::components
