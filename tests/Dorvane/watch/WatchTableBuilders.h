// Small builders of Table lists, rows and watch events for the watcher tests.
#pragma once

#include "Dorvane/watch/WatchTable.h"

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::watch::testing {

// Unset optionals leave their keys out of the metadata, so rows lacking a UID, namespace or name
// can be built as well.
struct RowSpec {
    std::optional<std::string> uid;
    std::optional<std::string> namespaceName;
    std::optional<std::string> name;
    std::vector<client::JSONValue> cells;
    boost::json::object extraMetadata = {}; // labels, resourceVersion, deletionTimestamp, ...
};

// Merges the spec into one metadata object and parses it with ObjectMeta::fromJSON, so that rows
// take the same route as JSON input. The named fields are written after extraMetadata and win over
// equal keys there, while creationTimestamp is filled in only if the extras lack it.
inline TableRow makeRow(const RowSpec& spec)
{
    boost::json::object meta = spec.extraMetadata;
    if (spec.uid)
        meta["uid"] = *spec.uid;
    if (spec.namespaceName)
        meta["namespace"] = *spec.namespaceName;
    if (spec.name)
        meta["name"] = *spec.name;
    if (!meta.contains("creationTimestamp"))
        meta["creationTimestamp"] = "2026-01-02T03:04:05Z";
    TableRow row;
    // Without cells the row gets a single one holding the name, or "" if there is none, which fits
    // the one column of nameColumns().
    row.cells = spec.cells.empty() ? std::vector<client::JSONValue>{client::JSONValue(spec.name.value_or(""))}
                                   : spec.cells;
    row.object = PartialObjectMetadata{"meta.k8s.io/v1", "PartialObjectMetadata", ObjectMeta::fromJSON(meta)};
    return row;
}

// A pod row with a UID derived from its name.
inline TableRow pod(const std::string& ns, const std::string& name, std::vector<client::JSONValue> cells = {},
                    boost::json::object extra = {})
{
    // pod("shop", "a") gets the UID "uid-shop-a" and the single cell "a". Equal arguments give the
    // same UID in each call, so a later table or event can refer to the same pod.
    return makeRow({"uid-" + ns + "-" + name, ns, name, std::move(cells), std::move(extra)});
}

inline std::vector<TableColumnDefinition> nameColumns()
{
    return {{"Name", "string", "name", "the name", 0}};
}

inline KubeTable makeTable(std::optional<std::string> resourceVersion, std::vector<TableRow> rows,
                           std::optional<std::vector<TableColumnDefinition>> columns = nameColumns(),
                           std::optional<std::string> continueToken = std::nullopt)
{
    KubeTable table;
    // The metadata stays unset when both values are absent, which differs from metadata present
    // but without a version.
    if (resourceVersion || continueToken)
        table.metadata = KubeTable::TableListMeta{std::move(resourceVersion), std::move(continueToken)};
    table.columnDefinitions = std::move(columns);
    table.rows = std::move(rows);
    return table;
}

inline TableWatchEvent event(TableWatchEvent::Kind kind, std::vector<TableRow> rows,
                             std::optional<std::string> resourceVersion = std::nullopt)
{
    TableWatchEvent e;
    e.kind = kind;
    // Passes no column definitions, as watchLine() does with its null; the default argument would
    // add the name column.
    e.table = makeTable(std::move(resourceVersion), std::move(rows), std::nullopt);
    return e;
}

inline TableWatchEvent errorEvent(std::optional<std::int32_t> code, std::optional<std::string> message)
{
    TableWatchEvent e;
    e.kind = TableWatchEvent::Kind::error;
    dorvane::kube::Status status;
    // Without a code, the status keeps whatever its default is, so an error event lacking one can
    // be tested.
    if (code)
        status.code = *code;
    status.message = std::move(message);
    e.status = std::move(status);
    return e;
}

// One watch line as a server writes it.
inline std::string watchLine(const std::string& type, const std::string& ns, const std::string& name,
                             const std::string& resourceVersion, const std::string& cell = "x")
{
    // The UID follows the same pattern as pod(), so a streamed line can address a row that came
    // from a list built with it.
    boost::json::object meta{{"name", name},
                             {"namespace", ns},
                             {"uid", "uid-" + ns + "-" + name},
                             {"resourceVersion", resourceVersion},
                             {"creationTimestamp", "2026-01-02T03:04:05Z"}};
    boost::json::object row{{"cells", boost::json::array{name, cell}},
                            {"object", {{"kind", "PartialObjectMetadata"}, {"metadata", meta}}}};
    // The version appears both in the row's metadata and in the table's, with the same value.
    boost::json::object table{{"kind", "Table"},
                              {"metadata", {{"resourceVersion", resourceVersion}}},
                              {"columnDefinitions", nullptr},
                              {"rows", boost::json::array{row}}};
    // The line feed completes the event: the stream cuts at it and treats a body ending without
    // one as broken off.
    return boost::json::serialize(boost::json::object{{"type", type}, {"object", table}}) + "\n";
}

// Carries a version but no rows, so it can move the resource version forward without changing what
// is listed.
inline std::string bookmarkLine(const std::string& resourceVersion)
{
    return boost::json::serialize(boost::json::object{
               {"type", "BOOKMARK"},
               {"object", {{"kind", "Table"}, {"metadata", {{"resourceVersion", resourceVersion}}}}}}) +
           "\n";
}

inline std::string errorLine(int code, const std::string& message)
{
    // The object is a Status instead of a Table, so the code and message sit directly in it, the
    // text counterpart of errorEvent().
    return boost::json::serialize(boost::json::object{
               {"type", "ERROR"},
               {"object", {{"kind", "Status"}, {"code", code}, {"message", message}}}}) +
           "\n";
}

} // namespace dorvane::watch::testing
