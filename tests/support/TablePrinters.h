// The cells of each kind's server-side Table row, as the real printers fill them.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kubetest {

struct PrintedRow {
    boost::json::array cells;
    std::optional<boost::json::array> conditions;
};

using Clock = std::chrono::system_clock;
using Printer = std::function<PrintedRow(const boost::json::object& object, Clock::time_point now)>;

// The printer for a printer-columns key ("/pods", "apps/deployments", "default"); empty when none.
Printer printerFor(const std::string& key);
PrintedRow printPod(const boost::json::object& pod, Clock::time_point now);

// Shared cell formats.
std::string formatLabelMap(const boost::json::object* labels);
// A label selector object ({matchLabels, matchExpressions}) as text; `formatted` turns "" into "<none>".
std::string formatSelector(const boost::json::object* selector, bool formatted);
std::string joinedContainers(const boost::json::object& podSpec, const char* field);

}  // namespace kubetest
