// Builds server-side Tables (meta.k8s.io Table) for any served kind: the real printers' columns and
// cells for built-in kinds, a custom resource's additionalPrinterColumns, the generic Name/Created At.
#pragma once

#include "tests/support/MediaType.h"
#include "tests/support/ResourceRegistry.h"
#include "tests/support/TablePrinters.h"

#include <boost/json/object.hpp>

#include <string>

namespace kubetest {

class TableConverter {
public:
    explicit TableConverter(const ResourceType& type);

    const boost::json::array& columns() const { return columns_; }
    // One row: cells, conditions when set, and the object as `format.includeObject` asks.
    boost::json::object row(const boost::json::object& object, const OutputFormat& format, Clock::time_point now) const;
    // The Table document around rows; `withColumns` false writes "columnDefinitions": null.
    boost::json::object table(boost::json::array rows, boost::json::object listMeta, const OutputFormat& format,
                              bool withColumns) const;

    // The row object for includeObject=Metadata: a PartialObjectMetadata in the Table's version.
    static boost::json::object partialMetadata(const boost::json::object& object, const std::string& version);

private:
    PrintedRow customRow(const boost::json::object& object, Clock::time_point now) const;

    ResourceType type_;
    boost::json::array columns_;
    Printer printer_;
    bool custom_ = false;
};

}  // namespace kubetest
