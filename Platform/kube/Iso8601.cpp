/*
 * Converts between ISO 8601 text and nanosecond timestamps. Parsing moves one cursor from left to
 * right through the text: the helpers advance it only when they match, and a mismatch in a
 * required part ends the parse with no value. The instant is computed in whole seconds, clamped to
 * the range of Timestamp, and only then joined with the fraction. Formatting goes the other way
 * and writes UTC, so an offset that was read is not kept.
 */
#include "Platform/kube/Iso8601.h"

#include <cstdio>

namespace dorvane::kube {

namespace {

// A plain range comparison also works for negative char values, for which std::isdigit is
// undefined.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count)
{
    // Checking the whole length up front keeps every index in the loop inside the text.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The cursor moves only once all digits have matched, so a failed call leaves it where it was.
    at += count;
    return value;
}

// Consumes `c` if it comes next. On a mismatch or at the end of the text the cursor stays put, so
// the function can also probe for optional characters.
bool expect(std::string_view text, std::size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

std::optional<Timestamp> parseIso8601(std::string_view text)
{
    using namespace std::chrono;
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !expect(text, at, '-'))
        return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !expect(text, at, '-'))
        return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !expect(text, at, 'T'))
        return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !expect(text, at, ':'))
        return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !expect(text, at, ':'))
        return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second)
        return std::nullopt;

    const year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                              std::chrono::day(unsigned(*day))};
    // year_month_day accepts impossible dates without complaint, so ok() must refuse them; it
    // knows leap years. The digits carry no sign, so only upper bounds need checking.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::int64_t value = 0;
        std::size_t count = 0;
        while (at < text.size() && isDigit(text[at])) {
            // A tenth digit is refused, not rounded, which also keeps the value below one second.
            if (++count > 9)
                return std::nullopt;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (count == 0)
            return std::nullopt;
        // Scales to nanoseconds: ".25" gives value 25 and count 2, and seven multiplications make
        // it 250000000.
        for (std::size_t i = count; i < 9; ++i)
            value *= 10;
        fraction = nanoseconds(value);
    }

    minutes offset{0};
    if (expect(text, at, 'Z')) {
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const bool negative = text[at] == '-';
        ++at;
        const auto offsetHours = digits(text, at, 2);
        if (!offsetHours)
            return std::nullopt;
        // The result is ignored because the colon is optional: "+05:30" and "+0530" read alike.
        expect(text, at, ':');
        const auto offsetMinutes = digits(text, at, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together, and the offset is subtracted below:
        // 12:00:00-05:30 becomes 17:30:00Z.
        offset = hours(*offsetHours) + minutes(*offsetMinutes);
        if (negative)
            offset = -offset;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    // Whole seconds first: they hold every year of four digits, where nanoseconds would overflow.
    const sys_seconds instant = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) - offset;
    if (instant < floor<seconds>(earliestTimestamp))
        return earliestTimestamp;
    // Equality clamps too, because adding a fraction to the last whole second could overflow:
    // 2262-04-11T23:47:16.9Z reads as 23:47:16Z.
    if (instant >= floor<seconds>(latestTimestamp))
        return latestTimestamp;
    return Timestamp(instant) + fraction;
}

std::string formatIso8601(Timestamp timestamp)
{
    using namespace std::chrono;
    // Split into whole seconds and a fraction before going to days: near either end of the range the
    // start of the day lies outside what nanoseconds since 1970 can hold.
    auto fraction = timestamp.time_since_epoch() % seconds(1);
    sys_seconds whole(duration_cast<seconds>(timestamp.time_since_epoch()));
    // The division truncates towards zero, so instants before 1970 can leave a negative fraction.
    // A quarter second before 1970 gives whole 0 and -250 ms, which becomes -1 s and 750 ms:
    // 1969-12-31T23:59:59.75Z.
    if (fraction < nanoseconds::zero()) {
        fraction += seconds(1);
        whole -= seconds(1);
    }
    const auto dayPoint = floor<days>(whole);
    const year_month_day date(dayPoint);
    const hh_mm_ss<seconds> time(whole - dayPoint);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    std::string text = buffer;
    if (fraction != nanoseconds::zero()) {
        char digitsText[16];
        std::snprintf(digitsText, sizeof digitsText, ".%09lld", static_cast<long long>(fraction.count()));
        std::string part = digitsText;
        // The fraction is not zero, so a nonzero digit stops the loop before it reaches the point:
        // ".500000000" becomes ".5".
        while (part.back() == '0')
            part.pop_back();
        text += part;
    }
    return text + "Z";
}

} // namespace dorvane::kube
