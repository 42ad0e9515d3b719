#include "Dorvane/tables/CellComparator.h"

#include "Dorvane/components/LocalizedTextOrder.h"

#include <charconv>
#include <limits>

namespace dorvane::tables {
namespace {

constexpr double lowestCellValue = std::numeric_limits<double>::lowest();

const client::JSONValue* cellAt(const watch::ResourceWatcher::RowItem& row, std::size_t index)
{
    return index < row.cells.size() ? &row.cells[index] : nullptr;
}

std::string cellText(const watch::ResourceWatcher::RowItem& row, std::size_t index)
{
    const client::JSONValue* cell = cellAt(row, index);
    return cell ? cell->displayText() : std::string();
}

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int compareNumbers(double left, double right) { return left < right ? -1 : left > right ? 1 : 0; }

} // namespace

std::optional<double> numericSortValue(const client::JSONValue& cell, bool leadingCount)
{
    if (std::optional<double> value = cell.doubleValue())
        return value;
    const std::string* string = cell.string();
    if (!leadingCount || !string)
        return std::nullopt;
    const std::string& text = *string;
    std::int64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return static_cast<double>(count);
}

std::size_t CellComparator::hash() const
{
    return index * 131 + static_cast<std::size_t>(semantic) * 7 + static_cast<std::size_t>(order);
}

CellComparator::Semantic CellComparator::semanticFor(std::string_view columnType)
{
    if (columnType == "integer" || columnType == "number")
        return Semantic::numeric;
    if (columnType == "date")
        return Semantic::duration;
    return Semantic::text;
}

CellComparator::Semantic CellComparator::semanticFor(const client::TableColumnDefinition& column)
{
    if (column.name == "Age")
        return Semantic::duration;
    if (column.name == "Restarts")
        return Semantic::numeric;
    return semanticFor(column.type);
}

CellComparator CellComparator::forColumn(const client::TableColumnDefinition& column,
                                         const std::vector<client::TableColumnDefinition>& columns)
{
    if (column.format == "namespace")
        return {0, Semantic::rowNamespace, Order::forward};
    if (column.format == "metrics-cpu")
        return {0, Semantic::metricCPU, Order::forward};
    if (column.format == "metrics-memory")
        return {0, Semantic::metricMemory, Order::forward};
    std::size_t index = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) {
            index = i;
            break;
        }
    }
    return {index, semanticFor(column), Order::forward};
}

int CellComparator::compare(const watch::ResourceWatcher::RowItem& left, const watch::ResourceWatcher::RowItem& right,
                            const TextRules& rules) const
{
    int result = 0;
    switch (semantic) {
    case Semantic::text:
        result = sign(components::localizedStandardCompare(cellText(left, index), cellText(right, index)));
        break;
    case Semantic::numeric: {
        auto value = [this](const watch::ResourceWatcher::RowItem& row) {
            const client::JSONValue* cell = cellAt(row, index);
            return cell ? numericSortValue(*cell, false).value_or(lowestCellValue) : lowestCellValue;
        };
        result = compareNumbers(value(left), value(right));
        break;
    }
    case Semantic::duration: {
        auto value = [this, &rules](const watch::ResourceWatcher::RowItem& row) {
            const client::JSONValue* cell = cellAt(row, index);
            return cell ? rules.ageSeconds(cell->displayText()).value_or(-1) : -1.0;
        };
        result = compareNumbers(value(left), value(right));
        break;
    }
    case Semantic::rowNamespace:
        result = sign(
            components::localizedStandardCompare(left.namespaceName.value_or(""), right.namespaceName.value_or("")));
        if (result == 0)
            result = sign(components::localizedStandardCompare(left.name, right.name));
        break;
    case Semantic::rowName:
    case Semantic::metricCPU:
    case Semantic::metricMemory:
        result = sign(components::localizedStandardCompare(left.name, right.name));
        break;
    }
    return order == Order::reverse ? -result : result;
}

} // namespace dorvane::tables
