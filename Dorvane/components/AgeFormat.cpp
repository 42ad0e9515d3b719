#include "Dorvane/components/AgeFormat.h"

#include <charconv>

namespace dorvane::components {
namespace {

constexpr std::int64_t minute = 60;
constexpr std::int64_t hour = 3600;
constexpr std::int64_t day = 86400;
constexpr std::int64_t year = 365 * day;

std::optional<double> unitSeconds(char unit)
{
    switch (unit) {
    case 's': return 1.0;
    case 'm': return double(minute);
    case 'h': return double(hour);
    case 'd': return double(day);
    case 'y': return double(year);
    default: return std::nullopt;
    }
}

} // namespace

std::string formatAge(kube::Timestamp from, kube::Timestamp to)
{
    // Subtracting two instants near the ends of the representable range would overflow nanoseconds.
    const auto fromSeconds = std::chrono::duration_cast<std::chrono::seconds>(from.time_since_epoch()).count();
    const auto toSeconds = std::chrono::duration_cast<std::chrono::seconds>(to.time_since_epoch()).count();
    const auto fromRest = from.time_since_epoch() - std::chrono::seconds(fromSeconds);
    const auto toRest = to.time_since_epoch() - std::chrono::seconds(toSeconds);
    std::int64_t seconds = toSeconds - fromSeconds;
    const auto rest = toRest - fromRest; // within (-2 s, 2 s)
    seconds += std::chrono::duration_cast<std::chrono::seconds>(rest).count();
    const auto remainder = rest - std::chrono::duration_cast<std::chrono::seconds>(rest);
    // Truncate toward zero: a positive whole part with a negative remainder has one second too many.
    if (seconds > 0 && remainder.count() < 0)
        seconds -= 1;
    else if (seconds < 0 && remainder.count() > 0)
        seconds += 1;
    return formatAgeSeconds(seconds);
}

std::string formatAgeSeconds(std::int64_t s)
{
    using std::to_string;
    if (s < 1)
        return "0s";
    if (s <= 59)
        return to_string(s) + "s";
    if (s <= 3599)
        return to_string(s / minute) + "m";
    const std::int64_t hours = s / hour;
    if (s <= 86399) {
        const std::int64_t minutes = (s / minute) % 60;
        if (s < 8 * hour && minutes != 0)
            return to_string(hours) + "h" + to_string(minutes) + "m";
        return to_string(hours) + "h";
    }
    const std::int64_t days = s / day;
    if (s <= year - 1) {
        if (s > 8 * day - 1 || hours % 24 == 0)
            return to_string(days) + "d";
        return to_string(days) + "d" + to_string(hours % 24) + "h";
    }
    const std::int64_t years = s / year;
    if (days % 365 != 0)
        return to_string(years) + "y" + to_string(days % 365) + "d";
    return to_string(years) + "y";
}

std::optional<double> parseAgeSeconds(std::string_view text)
{
    // A numeric character other than an ASCII digit can never be part of an age: its digit run either
    // meets a unit, where it does not parse as a decimal number, or is left over at the end.
    double total = 0;
    bool unitRead = false;
    std::size_t digitsStart = 0;
    std::size_t digitsLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (digitsLength == 0)
                digitsStart = i;
            ++digitsLength;
            continue;
        }
        const std::optional<double> unit = unitSeconds(c);
        if (!unit || digitsLength == 0)
            return std::nullopt;
        double number = 0;
        const char* first = text.data() + digitsStart;
        const auto [end, error] = std::from_chars(first, first + digitsLength, number);
        if (error != std::errc() || end != first + digitsLength)
            return std::nullopt;
        total += number * *unit;
        digitsLength = 0;
        unitRead = true;
    }
    if (!unitRead || digitsLength != 0)
        return std::nullopt;
    return total;
}

} // namespace dorvane::components
