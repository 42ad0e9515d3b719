// What a window's shown table offers the menus: its filter, its selector editor and, while it
// offers them, its wide and metrics column switches.
#pragma once

#include "Dorvane/shell/FocusedValues.h"

namespace dorvane::tables::ui {
class TableViewFrame;
}

namespace dorvane::shell::ui {

/// Adds the table's payloads to `payloads`; a filter another pane published already stays. The
/// actions hold the table weakly: a payload that outlives it does nothing.
void addTableCommands(tables::ui::TableViewFrame& table, FocusedPayloads& payloads);

} // namespace dorvane::shell::ui
