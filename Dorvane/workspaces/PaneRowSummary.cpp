#include "Dorvane/workspaces/PaneRowSummary.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dorvane::workspaces {

namespace {

std::string numberText(const client::JSONValue::Number& number)
{
    if (const auto* integer = std::get_if<std::int64_t>(&number.exact))
        return std::to_string(*integer);
    if (const auto* integer = std::get_if<std::uint64_t>(&number.exact))
        return std::to_string(*integer);
    const double value = number.value;
    // Checked before the cast: a double outside the 64-bit range has no integer to become.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isfinite(value) && std::trunc(value) == value && value >= -limit && value < limit)
        return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::string PaneRowSummary::cellText(const client::JSONValue& cell)
{
    using Kind = client::JSONValue::Kind;
    switch (cell.kind()) {
    case Kind::string: return *cell.string();
    case Kind::number: return numberText(*cell.number());
    case Kind::boolean: return *cell.boolean() ? "true" : "false";
    case Kind::array: {
        std::string text;
        bool first = true;
        for (const auto& element : *cell.array()) {
            if (!first)
                text += ',';
            first = false;
            text += cellText(element);
        }
        return text;
    }
    case Kind::object:
    case Kind::null: return {};
    }
    return {};
}

std::string PaneRowSummary::summaryText(const std::vector<client::TableColumnDefinition>& columns,
                                        const std::vector<client::JSONValue>& cells)
{
    std::string summary;
    std::size_t kept = 0;
    const std::size_t count = std::min(columns.size(), cells.size());
    for (std::size_t i = 0; i < count && kept < 3; ++i) {
        const auto& column = columns[i];
        if (column.format == "name" || (column.priority && *column.priority >= 1))
            continue;
        ++kept;
        const std::string text = cellText(cells[i]);
        if (text.empty())
            continue;
        if (!summary.empty())
            summary += " \u00B7 ";
        summary += text;
    }
    return summary;
}

} // namespace dorvane::workspaces
