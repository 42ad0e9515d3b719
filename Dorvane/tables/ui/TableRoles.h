// The item data roles the table models give beyond Qt's own, read by the cell delegate and the tests.
#pragma once

#include <Qt>

namespace dorvane::tables::ui::TableRoles {

// The full text a row speaks, on every cell.
inline constexpr int rowLabel = Qt::UserRole + 1;
// True on the Name cell of a row whose deletion was requested.
inline constexpr int deletion = Qt::UserRole + 2;
// The StatusSeverity (as int) of a status cell drawn as a status chip.
inline constexpr int severity = Qt::UserRole + 3;
// True on a cell drawn in the secondary style (a wide column, the node name).
inline constexpr int secondary = Qt::UserRole + 4;
// The change pulse's opacity (qreal) behind the Name cell of a row that just changed; 0 at rest.
inline constexpr int pulse = Qt::UserRole + 5;

} // namespace dorvane::tables::ui::TableRoles
