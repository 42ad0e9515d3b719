/*
 * Numbers the rows of a diff for both sides and derives their signs, spoken labels and counts.
 * numbered() comes first, and tinted() then decides whether a side shows a change, which marker(),
 * accessibilityLabel() and DiffCounts::of() all follow.
 */
#include "Dorvane/yaml/DetailDiffLine.h"

namespace dorvane::editing {

namespace {
constexpr const char* minusSign = "\u2212";
}

// Each counter moves only when its side has a line. Three rows of which the second has only a left
// line get live numbers 1, 2, 3 and draft numbers 1, none, 2.
std::vector<DetailDiffLine> DetailDiffLine::numbered(std::vector<YAMLDiff::Row> rows)
{
    std::vector<DetailDiffLine> out;
    out.reserve(rows.size());
    std::size_t live = 0;
    std::size_t draft = 0;
    for (YAMLDiff::Row& row : rows) {
        DetailDiffLine line;
        line.id = row.id;
        if (row.left)
            line.liveNumber = ++live;
        if (row.right)
            line.draftNumber = ++draft;
        line.row = std::move(row);
        out.push_back(std::move(line));
    }
    return out;
}

bool DetailDiffLine::tinted(bool serverSide) const
{
    using Change = YAMLDiff::Change;
    if (serverSide)
        return row.change == Change::changed || row.change == Change::removed;
    return row.change == Change::changed || row.change == Change::added;
}

std::string DetailDiffLine::marker(bool serverSide) const
{
    if (!tinted(serverSide))
        return " ";
    return serverSide ? minusSign : "+";
}

std::string DetailDiffLine::accessibilityLabel(bool serverSide) const
{
    const auto& number = serverSide ? liveNumber : draftNumber;
    if (!number)
        return "No corresponding line";
    std::string label = tinted(serverSide) ? (serverSide ? "Removed" : "Added") : "Unchanged";
    label += serverSide ? ", server line " : ", draft line ";
    label += std::to_string(*number);
    label += ": ";
    label += serverSide ? row.left.value_or("") : row.right.value_or("");
    return label;
}

DiffCounts DiffCounts::of(const std::vector<DetailDiffLine>& lines)
{
    DiffCounts counts;
    for (const DetailDiffLine& line : lines) {
        // A changed row counts on both sides, so one changed and one added row give 2 added and 1
        // removed.
        if (line.tinted(false))
            ++counts.added;
        if (line.tinted(true))
            ++counts.removed;
    }
    return counts;
}

std::string DiffCounts::text() const
{
    return std::to_string(added) + " added lines, " + std::to_string(removed) + " removed lines";
}

} // namespace dorvane::editing
