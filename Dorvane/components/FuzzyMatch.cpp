#include "Dorvane/components/FuzzyMatch.h"

#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dorvane::components {
namespace {

// The score of `want` against `have`, both sequences of user-perceived characters already
// lower-cased; `length` is the candidate's length in such characters.
template <typename Characters>
std::optional<std::int64_t> scoreOf(const Characters& have, const Characters& want, std::int64_t length)
{
    // A prefix counts in whole characters: "e" does not begin "e\u0301".
    if (want.size() <= have.size() && std::equal(want.begin(), want.end(), have.begin()))
        return 500 - length;

    std::int64_t gaps = 0;
    std::size_t next = 0; // the position after the previous match
    for (std::size_t q = 0; q < want.size(); ++q) {
        const auto found = std::find(have.begin() + static_cast<std::ptrdiff_t>(next), have.end(), want[q]);
        if (found == have.end())
            return std::nullopt;
        const auto position = static_cast<std::size_t>(found - have.begin());
        if (q > 0 && position != next)
            ++gaps;
        next = position + 1;
    }
    return 100 - 10 * gaps - length;
}

} // namespace

std::optional<std::int64_t> fuzzyMatchScore(std::string_view candidate, std::string_view query)
{
    std::string needle = lowercased(query);
    std::erase(needle, ' ');
    if (needle.empty())
        return 0;
    const std::string haystack = lowercased(candidate);
    if (haystack == needle)
        return 1000;
    const auto length = static_cast<std::int64_t>(graphemeCount(candidate));
    // A table filter scores every row on each keystroke: plain ASCII skips splitting into clusters.
    if (isPlainAscii(haystack) && isPlainAscii(needle))
        return scoreOf(std::string_view(haystack), std::string_view(needle), length);
    return scoreOf(graphemeClusters(haystack), graphemeClusters(needle), length);
}

} // namespace dorvane::components
