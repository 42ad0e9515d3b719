/*
 * Decides what a card shows for two string maps, a filter text and a disclosure flag, as one plain
 * value without side effects. Each map is sorted and filtered on its own, and the texts and flags
 * are then derived from the resulting rows and from the unfiltered map sizes.
 */
#include "Dorvane/components/LabelsCardContent.h"

#include "Dorvane/components/FuzzyMatch.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace dorvane::components {
namespace {

// Gives the composed form, so "e" followed by a combining acute accent becomes the single
// character U+00E9. If ICU reports a failure the text comes back unchanged, and sorting goes on
// with its raw bytes.
std::string normalized(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString composed = nfc->normalize(unicode, status);
    if (U_FAILURE(status))
        return text;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

} // namespace

std::vector<LabelsCardContent::Pair> LabelsCardContent::matching(const Entries& entries, std::string_view filter)
{
    // Keys compare by code point after normalisation: UTF-8 bytes of NFC texts order exactly so.
    std::vector<std::pair<std::string, const Pair*>> keyed;
    // The keyed list points into this copy, so it must not grow or be reordered while those
    // pointers are in use.
    std::vector<Pair> pairs(entries.begin(), entries.end());
    keyed.reserve(pairs.size());
    for (const Pair& pair : pairs)
        keyed.emplace_back(normalized(pair.first), &pair);
    // Stable, so keys that differ in bytes but normalise to the same text keep the order of the
    // map.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Pair> result;
    for (const auto& [key, pair] : keyed) {
        if (!filter.empty() && !fuzzyMatchScore(pair->first, filter) && !fuzzyMatchScore(pair->second, filter))
            continue;
        // The row carries the original spelling; the normalised key serves the sorting alone.
        result.push_back(*pair);
    }
    return result;
}

LabelsCardContent LabelsCardContent::make(const Entries& labels, const Entries& annotations, std::string_view filter,
                                          bool annotationsExpanded)
{
    LabelsCardContent content;
    if (labels.empty() && annotations.empty())
        return content;
    content.visible = true;
    // Counts entries before filtering: 5 labels and 4 annotations reach the threshold of 9, and
    // the row stays while a filter narrows the lists.
    content.showsFilterRow = labels.size() + annotations.size() >= filterThreshold;
    content.showsClearButton = !filter.empty();
    content.labelRows = matching(labels, filter);
    content.annotationRows = matching(annotations, filter);
    if (!filter.empty() && content.labelRows.empty() && content.annotationRows.empty())
        content.noMatchText = "No labels or annotations match \u201C" + std::string(filter) + "\u201D";
    // A filter that matches labels alone hides the annotations section without the no-match text,
    // which needs both lists empty.
    content.showsAnnotations = !annotations.empty() && !(!filter.empty() && content.annotationRows.empty());
    if (content.showsAnnotations) {
        const std::string total = std::to_string(annotations.size());
        // With 12 annotations of which 3 match, the title is "3 of 12 annotations"; without a
        // filter it is "12 annotations".
        content.annotationsTitle = filter.empty()
                                       ? total + " annotations"
                                       : std::to_string(content.annotationRows.size()) + " of " + total + " annotations";
        content.annotationsExpanded = !filter.empty() || annotationsExpanded;
    } else {
        content.annotationRows.clear();
    }
    return content;
}

} // namespace dorvane::components
