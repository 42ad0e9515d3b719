// The one rule that colours a pod's status cell in every pod table, and sorts the column by it.
#pragma once

#include "Dorvane/components/StatusSeverity.h"

#include <string_view>

namespace dorvane::tables {

// The severity of a server-side pod table's status text: "Running" is ok only when the ready text
// reads "n/n"; "Err" counts anywhere in the text, not only at its start.
components::StatusSeverity podStatusSeverity(std::string_view status, std::string_view ready, bool deleting);

} // namespace dorvane::tables
