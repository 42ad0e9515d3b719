// A pane whose filter or find command the menus offer only while keyboard focus is inside it (a
// log view's "Find"); its window asks the panes around the focused control when it publishes.
#pragma once

#include <string>

namespace dorvane::components::ui {

class FocusBoundFilter {
public:
    /// The command's title as the menus show it.
    virtual std::string focusFilterTitle() const = 0;
    virtual void runFocusFilter() = 0;

protected:
    ~FocusBoundFilter() = default;
};

} // namespace dorvane::components::ui
