// The decisions of the typed pod table, apart from its widgets: its columns and identity, the sort
// notice, the metrics poll's id, what it shows in place of rows, the age and spoken texts of a row,
// and how j/k move.
#pragma once

#include "Dorvane/stores/PodWatcher.h"
#include "Dorvane/tables/PodBrowseRow.h"
#include "Dorvane/tables/TableOverlay.h"
#include "Dorvane/tables/TextRules.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

namespace PodTableState {

// The columns in order: Name, Status, Ready, Restarts, Age, then Node while wide and CPU and Memory
// while metrics are shown.
std::vector<PodBrowseRow::Column> columns(bool wide, bool metricsShown);
std::string title(PodBrowseRow::Column column);
// "podtable-metrics-<bool>-wide-<bool>": the table is rebuilt when it changes.
std::string tableIdentity(bool metricsShown, bool wide);
// Shown while the stored sort differs from the one this table shows.
std::optional<std::string> sortNotice(const PodBrowseSort& stored, const PodBrowseSort& effective);
std::string metricsTaskID(bool metricsShown, const std::optional<std::string>& namespaceName,
                          const std::string& clientIdentity);
// `failure` is the session's failed phase message, if it failed.
TableOverlay overlay(const std::optional<std::string>& failure, bool watcherHasPods, PodWatcher::State::Case watch,
                        bool rowsEmpty, const std::string& filter, const std::optional<std::string>& namespaceName);
// The compact age to `now`; "—" without a creation time.
std::string ageText(const PodBrowseRow& row, std::chrono::system_clock::time_point now, const TextRules& rules);
std::string accessibilityLabel(const PodBrowseRow& row, std::chrono::system_clock::time_point now,
                               const TextRules& rules);
std::optional<std::string> moveSelection(const std::optional<std::string>& current,
                                         const std::vector<PodBrowseRow>& rows, int step);

} // namespace PodTableState
} // namespace dorvane::tables
