// The application's menu commands, their keys, and the rules that enable them from the focused
// window's payloads.
#pragma once

#include "Dorvane/shell/FocusedValues.h"
#include "Dorvane/shell/WindowMode.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::shell {

enum class MenuCommand {
    about,
    checkForUpdates,
    settings,
    closeWindow,
    quit,
    toggleInspector,
    wideColumns,
    metricsColumns,
    focusFilter,
    showSelectors,
    safetyGuarded,
    safetyRelaxed,
    reconnect,
    stopAllPortForwards,
    keyboardShortcuts,
    pauseEventStream,
    refreshReleases,
    fleetOverview,
    newClusterWindow,
    commandPalette,
};

inline constexpr MenuCommand allMenuCommands[] = {
    MenuCommand::about,          MenuCommand::checkForUpdates, MenuCommand::settings,
    MenuCommand::closeWindow,    MenuCommand::quit,            MenuCommand::toggleInspector,
    MenuCommand::wideColumns,    MenuCommand::metricsColumns,  MenuCommand::focusFilter,
    MenuCommand::showSelectors,  MenuCommand::safetyGuarded,   MenuCommand::safetyRelaxed,
    MenuCommand::reconnect,      MenuCommand::stopAllPortForwards, MenuCommand::keyboardShortcuts,
    MenuCommand::pauseEventStream, MenuCommand::refreshReleases, MenuCommand::fleetOverview,
    MenuCommand::newClusterWindow, MenuCommand::commandPalette,
};

struct MenuItemState {
    std::string title;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
    bool operator==(const MenuItemState&) const = default;
};

/// The command's key in Qt's portable form ("Ctrl+Alt+I"); none for a command without one.
std::optional<std::string_view> menuShortcut(MenuCommand command);
/// The mode toggle's key: Ctrl+Alt with the mode's position (Ctrl+Cmd on the original platform
/// maps there, since Super+Ctrl belongs to the desktop).
std::string menuShortcut(WindowMode mode);

/// How the item shows for the focused window's payloads.
MenuItemState menuItemState(MenuCommand command, const FocusedPayloads& focused, bool canCheckForUpdates);
MenuItemState menuItemState(WindowMode mode, const FocusedPayloads& focused);

/// Acts through the payload the command reads and answers true; false when it is absent or the
/// item is not enabled. A toggle writes the negation of the bound value, which is the state the
/// item shows once triggered. Commands that read no payload (about, settings, ...) are the application's,
/// as is "Keyboard Shortcuts" without a focused window, which opens the reference on its own, and
/// likewise "New Cluster Window…" and "Command Palette…", which then open their stand-alone windows.
bool runMenuCommand(MenuCommand command, const FocusedPayloads& focused);
/// Writes the toggle's new state into the mode's binding.
void runModeToggle(WindowMode mode, bool checked, const FocusedPayloads& focused);

/// One View menu item per tab the focused detail view publishes, in its order; none without the
/// payload. The digit key covers positions one to nine.
struct DetailTabItem {
    std::string title;
    std::optional<std::string> shortcut;
    bool operator==(const DetailTabItem&) const = default;
};
std::vector<DetailTabItem> detailTabItems(const FocusedPayloads& focused);
/// Selects the tab at `position` (from 0) of the published list; false when there is none.
bool selectDetailTab(std::size_t position, const FocusedPayloads& focused);

} // namespace dorvane::shell
