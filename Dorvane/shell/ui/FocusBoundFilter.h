// A pane whose filter or find command the menus offer only while keyboard focus is inside it (a
// log view's "Find"); its window asks the panes around the focused control when it publishes.
#pragma once

#include "Dorvane/shell/FocusedValues.h"

namespace dorvane::shell::ui {

class FocusBoundFilter {
public:
    /// The command as the menus show and run it.
    virtual FocusFilterAction focusFilterAction() = 0;

protected:
    ~FocusBoundFilter() = default;
};

} // namespace dorvane::shell::ui
