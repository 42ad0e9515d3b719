// What the labels and annotations card of an object shows for its maps, filter and disclosure state:
// the decisions of the card, apart from its widgets.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::components {

struct LabelsCardContent {
    using Entries = std::map<std::string, std::string>;
    using Pair = std::pair<std::string, std::string>;

    // Nine entries or more get a filter field.
    static constexpr std::size_t filterThreshold = 9;

    bool visible = false;          // false when both maps are empty: no card at all
    bool showsFilterRow = false;
    bool showsClearButton = false; // while the filter is not empty
    std::vector<Pair> labelRows;
    std::optional<std::string> noMatchText; // "No labels or annotations match “<filter>”"
    bool showsAnnotations = false;
    std::string annotationsTitle; // "<n> annotations" or "<m> of <n> annotations"
    bool annotationsExpanded = false; // forced open while a filter is set
    std::vector<Pair> annotationRows;

    bool operator==(const LabelsCardContent&) const = default;

    static LabelsCardContent make(const Entries& labels, const Entries& annotations, std::string_view filter,
                                  bool annotationsExpanded);

    // The entries that match `filter` by key or else by value (fuzzy, case-insensitive, the filter's
    // spaces ignored), in the order of their keys' code points after canonical normalisation.
    static std::vector<Pair> matching(const Entries& entries, std::string_view filter);
};

} // namespace dorvane::components
