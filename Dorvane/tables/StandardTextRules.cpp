/*
 * Binds the fuzzy matcher and the age functions to the TextRules callbacks, in one shared object
 * built on the first call.
 */
#include "Dorvane/tables/StandardTextRules.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/FuzzyMatch.h"

namespace dorvane::tables {

const TextRules& standardTextRules()
{
    static const TextRules rules{
        [](std::string_view candidate, std::string_view query) {
            // Any score is a match, even zero; only an absent one rejects the candidate.
            return components::fuzzyMatchScore(candidate, query).has_value();
        },
        [](std::string_view text) { return components::parseAgeSeconds(text); },
        [](kube::Timestamp from, std::chrono::system_clock::time_point to) {
            return components::formatAge(from, std::chrono::time_point_cast<kube::Timestamp::duration>(to));
        },
    };
    return rules;
}

} // namespace dorvane::tables
