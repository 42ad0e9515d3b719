#include "Dorvane/shell/MenuCommands.h"

namespace dorvane::shell {

std::optional<std::string_view> menuShortcut(MenuCommand command)
{
    switch (command) {
    case MenuCommand::settings:
        return "Ctrl+,";
    case MenuCommand::closeWindow:
        return "Ctrl+W";
    case MenuCommand::quit:
        return "Ctrl+Q";
    case MenuCommand::toggleInspector:
        return "Ctrl+Alt+I";
    case MenuCommand::wideColumns:
        return "Ctrl+Alt+W";
    case MenuCommand::focusFilter:
        return "Ctrl+F";
    case MenuCommand::showSelectors:
        return "Ctrl+Shift+F";
    case MenuCommand::keyboardShortcuts:
        return "Ctrl+/";
    case MenuCommand::pauseEventStream:
        return "Ctrl+Alt+P";
    case MenuCommand::refreshReleases:
        return "Ctrl+R";
    case MenuCommand::fleetOverview:
        return "Ctrl+0";
    case MenuCommand::newClusterWindow:
        return "Ctrl+N";
    case MenuCommand::commandPalette:
        return "Ctrl+K";
    case MenuCommand::about:
    case MenuCommand::checkForUpdates:
    case MenuCommand::metricsColumns:
    case MenuCommand::safetyGuarded:
    case MenuCommand::safetyRelaxed:
    case MenuCommand::reconnect:
    case MenuCommand::stopAllPortForwards:
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// A toggle without its binding shows off and is disabled.
MenuItemState toggleState(std::string title, const std::optional<BoolBinding>& binding)
{
    return {std::move(title), binding.has_value(), true, binding && binding->get()};
}

} // namespace

std::string menuShortcut(WindowMode mode) { return "Ctrl+Alt+" + std::to_string(static_cast<int>(mode) + 1); }

MenuItemState menuItemState(MenuCommand command, const FocusedPayloads& focused, bool canCheckForUpdates)
{
    MenuItemState state;
    switch (command) {
    case MenuCommand::about:
        return {"About Dorvane", true, false, false};
    case MenuCommand::checkForUpdates:
        return {"Check for Updates\u2026", canCheckForUpdates, false, false};
    case MenuCommand::settings:
        return {"Settings\u2026", true, false, false};
    case MenuCommand::closeWindow:
        return {"Close Window", true, false, false};
    case MenuCommand::quit:
        return {"Quit Dorvane", true, false, false};
    case MenuCommand::toggleInspector: {
        const bool shown = focused.inspectorPresented && focused.inspectorPresented->get();
        return {shown ? "Hide Inspector" : "Show Inspector", focused.inspectorPresented.has_value(), false, false};
    }
    case MenuCommand::wideColumns:
        return toggleState("Wide Columns", focused.wideColumns);
    case MenuCommand::metricsColumns:
        return toggleState("Metrics Columns", focused.metricsColumns);
    case MenuCommand::pauseEventStream:
        return toggleState("Pause Event Stream", focused.firehosePaused);
    case MenuCommand::refreshReleases:
        return {"Refresh Helm Releases", focused.refreshReleases.has_value(), false, false};
    case MenuCommand::focusFilter:
        // Each pane names its own filter ("Find" in a log view).
        return {focused.focusFilter ? focused.focusFilter->title : std::string("Filter"), focused.focusFilter.has_value(),
                false, false};
    case MenuCommand::showSelectors:
        return {"Selectors\u2026", focused.showSelectors.has_value(), false, false};
    case MenuCommand::safetyGuarded:
    case MenuCommand::safetyRelaxed: {
        const SafetyLevel level = command == MenuCommand::safetyGuarded ? SafetyLevel::guarded : SafetyLevel::relaxed;
        // Without a payload the picker shows the level a new context starts with.
        const SafetyLevel shown = focused.safetyLevel ? focused.safetyLevel->level : SafetyLevel::guarded;
        return {std::string(title(level)), focused.safetyLevel.has_value(), true, shown == level};
    }
    case MenuCommand::reconnect:
        return {"Reconnect", focused.reconnect && focused.reconnect->canRun, false, false};
    case MenuCommand::stopAllPortForwards:
        return {"Stop All Port Forwards", focused.portForwards && focused.portForwards->activeCount != 0, false, false};
    case MenuCommand::keyboardShortcuts:
        return {"Keyboard Shortcuts", true, false, false};
    case MenuCommand::fleetOverview:
        return {"Fleet Overview", true, false, false};
    // Never disabled: without a focused window's action they open their own windows.
    case MenuCommand::newClusterWindow:
        return {"New Cluster Window\u2026", true, false, false};
    case MenuCommand::commandPalette:
        return {"Command Palette\u2026", true, false, false};
    }
    return state;
}

MenuItemState menuItemState(WindowMode mode, const FocusedPayloads& focused)
{
    MenuItemState state{std::string(title(mode)), false, true, false};
    if (!focused.windowModes)
        return state;
    const auto& commands = *focused.windowModes;
    const auto binding = commands.modes.find(mode);
    if (binding == commands.modes.end())
        return state;
    state.checked = binding->second.get();
    state.enabled = commands.connected && (mode != WindowMode::topology || commands.topologyAvailable);
    return state;
}

bool runMenuCommand(MenuCommand command, const FocusedPayloads& focused)
{
    if (!menuItemState(command, focused, false).enabled)
        return false;
    switch (command) {
    case MenuCommand::toggleInspector:
        focused.inspectorPresented->set(!focused.inspectorPresented->get());
        return true;
    case MenuCommand::wideColumns:
        focused.wideColumns->set(!focused.wideColumns->get());
        return true;
    case MenuCommand::metricsColumns:
        focused.metricsColumns->set(!focused.metricsColumns->get());
        return true;
    case MenuCommand::pauseEventStream:
        focused.firehosePaused->set(!focused.firehosePaused->get());
        return true;
    case MenuCommand::focusFilter:
        focused.focusFilter->run();
        return true;
    case MenuCommand::refreshReleases:
        focused.refreshReleases->run();
        return true;
    case MenuCommand::showSelectors:
        focused.showSelectors->run();
        return true;
    case MenuCommand::safetyGuarded:
        focused.safetyLevel->set(SafetyLevel::guarded);
        return true;
    case MenuCommand::safetyRelaxed:
        focused.safetyLevel->set(SafetyLevel::relaxed);
        return true;
    case MenuCommand::reconnect:
        focused.reconnect->run();
        return true;
    case MenuCommand::stopAllPortForwards:
        focused.portForwards->stopAll();
        return true;
    case MenuCommand::keyboardShortcuts:
        if (!focused.showShortcuts)
            return false;
        focused.showShortcuts->run();
        return true;
    case MenuCommand::newClusterWindow:
        if (!focused.openContextPicker)
            return false;
        focused.openContextPicker->run();
        return true;
    case MenuCommand::commandPalette:
        if (!focused.showCommandPalette)
            return false;
        focused.showCommandPalette->run();
        return true;
    case MenuCommand::about:
    case MenuCommand::checkForUpdates:
    case MenuCommand::settings:
    case MenuCommand::closeWindow:
    case MenuCommand::quit:
    case MenuCommand::fleetOverview:
        return false;
    }
    return false;
}

void runModeToggle(WindowMode mode, bool checked, const FocusedPayloads& focused)
{
    if (!menuItemState(mode, focused).enabled)
        return;
    focused.windowModes->modes.at(mode).set(checked);
}

std::vector<DetailTabItem> detailTabItems(const FocusedPayloads& focused)
{
    std::vector<DetailTabItem> items;
    if (!focused.detailTabs)
        return items;
    for (std::size_t i = 0; i < focused.detailTabs->tabs.size(); ++i) {
        DetailTabItem item{focused.detailTabs->tabs[i], std::nullopt};
        if (i < 9)
            item.shortcut = "Ctrl+" + std::to_string(i + 1);
        items.push_back(std::move(item));
    }
    return items;
}

bool selectDetailTab(std::size_t position, const FocusedPayloads& focused)
{
    if (!focused.detailTabs || position >= focused.detailTabs->tabs.size() || !focused.detailTabs->select)
        return false;
    // A copy: selecting rebuilds the view, which may publish a new list while this one is read.
    const std::string name = focused.detailTabs->tabs[position];
    focused.detailTabs->select(name);
    return true;
}

} // namespace dorvane::shell
