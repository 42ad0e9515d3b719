// Rows, columns and temporary user defaults for the table tests.
#pragma once

#include "Dorvane/tables/ResourceProjection.h"
#include "Dorvane/tables/TextRules.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/kube/Iso8601.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dorvane::tables::testing {

using RowItem = watch::ResourceWatcher::RowItem;

// Ordered-subsequence matching, case-insensitive; "5m", "3d4h" style ages.
inline TextRules testRules()
{
    TextRules rules;
    // Takes the first possible character each time and never goes back, which is enough for a
    // subsequence. "w b" matches "web": the blank is skipped and b is found after e. "bw" does
    // not, as nothing is left after b.
    rules.matches = [](std::string_view candidate, std::string_view query) {
        std::size_t at = 0;
        for (char c : query) {
            if (c == ' ')
                continue;
            // The casts matter because std::tolower is undefined for negative values, which a
            // plain char can hold for non-ASCII bytes.
            while (at < candidate.size() &&
                   std::tolower(static_cast<unsigned char>(candidate[at])) != std::tolower(static_cast<unsigned char>(c)))
                ++at;
            if (at == candidate.size())
                return false;
            // Steps past the matched character, so "ee" needs two of them in the candidate.
            ++at;
        }
        return true;
    };
    // Adds up number and unit pairs: "3d4h" is 3 * 86400 + 4 * 3600 = 273600. Empty text, an
    // unknown unit, a unit without digits and digits without a unit all give no age.
    rules.ageSeconds = [](std::string_view text) -> std::optional<double> {
        if (text.empty())
            return std::nullopt;
        double total = 0;
        double number = 0;
        bool digits = false;
        for (char c : text) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                number = number * 10 + (c - '0');
                digits = true;
                continue;
            }
            double unit = c == 's' ? 1 : c == 'm' ? 60 : c == 'h' ? 3600 : c == 'd' ? 86400 : c == 'y' ? 31536000 : 0;
            if (!digits || unit == 0)
                return std::nullopt;
            total += number * unit;
            number = 0;
            digits = false;
        }
        if (digits)
            return std::nullopt;
        return total;
    };
    return rules;
}

inline Row row(std::string name, std::optional<std::string> namespaceName, std::vector<client::JSONValue> cells,
               std::optional<kube::Timestamp> created = std::nullopt, std::string id = "")
{
    RowItem item;
    // The id is built while name and namespaceName are still intact, since both are moved from
    // just below. Without a namespace the middle part is empty, as in "uid--a".
    item.id = id.empty() ? "uid-" + namespaceName.value_or("") + "-" + name : id;
    item.name = std::move(name);
    item.namespaceName = std::move(namespaceName);
    item.cells = std::move(cells);
    item.created = created;
    // The metadata is filled from the finished item, so both places agree on id, name and
    // namespace.
    kube::ObjectMeta meta;
    meta.uid = item.id;
    meta.name = item.name;
    meta.namespaceName = item.namespaceName;
    item.metadata = meta;
    return std::make_shared<const RowItem>(std::move(item));
}

// Priority comes before format here, the reverse of their order in the definition, because tests
// set it more often without a format than they would the other way round.
inline client::TableColumnDefinition column(std::string name, std::string type, std::optional<std::int64_t> priority = 0,
                                            std::optional<std::string> format = std::nullopt)
{
    return {std::move(name), std::move(type), std::move(format), std::nullopt, priority};
}

// The text must be a valid timestamp, as the parse result is dereferenced unchecked.
inline kube::Timestamp at(const char* iso) { return *kube::parseIso8601(iso); }

// A projection source over fixed rows, as a watcher would hand them out: in the watcher's order.
struct FakeSource {
    ProjectionSource source;
    FakeSource(std::vector<Row> rows, std::vector<client::TableColumnDefinition> columns,
               std::optional<std::string> namespaceName = std::nullopt)
    {
        // The object's own address serves as the watcher's identity, so two sources differ even
        // with equal rows. A copy would still carry the address of the original.
        source.watcher = this;
        source.rows = watch::RowSnapshot::of(std::move(rows));
        source.columns = std::move(columns);
        source.namespaceName = std::move(namespaceName);
    }
    // A publication that changed only values.
    void refreshValues(std::vector<Row> rows)
    {
        source.rows = watch::RowSnapshot::of(std::move(rows));
        // Display and order stay as they are, which tells a reader of these counters that the rows
        // kept their place.
        ++source.store;
    }
    void publish(std::vector<Row> rows)
    {
        // Moves all three counters, store included, so nothing derived from the earlier rows
        // counts as current.
        refreshValues(std::move(rows));
        ++source.display;
        ++source.order;
    }
};

inline std::vector<std::string> names(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const Row& r : rows)
        out.push_back(r->name);
    return out;
}

// User defaults in a folder of their own, removed afterwards.
class TemporaryDefaults {
public:
    TemporaryDefaults()
    {
        std::random_device random;
        // The random suffix keeps test processes that run side by side out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() / ("dorvane-tables-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        defaults = std::make_unique<UserDefaults>(folder_ / "defaults.json");
    }
    ~TemporaryDefaults()
    {
        // Members are destroyed after this body has run, so without the reset the defaults would
        // outlive their folder.
        defaults.reset();
        // Taking an error code keeps remove_all from throwing on a file system error, which would
        // end the program inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::unique_ptr<UserDefaults> defaults;

private:
    std::filesystem::path folder_;
};

} // namespace dorvane::tables::testing
