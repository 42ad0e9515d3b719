// Builds server-side Tables (meta.k8s.io Table) for any served kind: the real printers' columns and
// cells for built-in kinds, a custom resource's additionalPrinterColumns, the generic Name/Created At.
#pragma once

#include "tests/support/MediaType.h"
#include "tests/support/ResourceRegistry.h"
#include "tests/support/TablePrinters.h"

#include <boost/json/object.hpp>

#include <span>
#include <string>

namespace kubetest {

class TableConverter {
public:
    explicit TableConverter(const ResourceType& type);

    const boost::json::array& columns() const { return columns_; }
    // The Table document with a row for each object, as the API server writes it. The rows are written
    // one by one into the text: a list of many objects never becomes a document in memory.
    // `withColumns` false writes "columnDefinitions": null.
    std::string tableText(std::span<const boost::json::object* const> objects, const boost::json::object& listMeta,
                          const OutputFormat& format, bool withColumns, Clock::time_point now) const;

    // The object as includeObject=Metadata shows it: a PartialObjectMetadata in the Table's version.
    static void appendPartialMetadata(std::string& out, const boost::json::object& object, const std::string& version);

private:
    // One row: cells, conditions when set, and the object as `format.includeObject` asks.
    void appendRow(std::string& out, const boost::json::object& object, const OutputFormat& format,
                   Clock::time_point now) const;
    // Every row, comma-separated, in the order given.
    void appendRows(std::string& out, std::span<const boost::json::object* const> objects, const OutputFormat& format,
                    Clock::time_point now) const;
    PrintedRow customRow(const boost::json::object& object, Clock::time_point now) const;

    ResourceType type_;
    boost::json::array columns_;
    Printer printer_;
    bool custom_ = false;
};

}  // namespace kubetest
