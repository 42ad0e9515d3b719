#include "Dorvane/shell/MenuCommands.h"
#include "Dorvane/shell/ShortcutCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

namespace {

using namespace dorvane::shell;
using dorvane::SafetyLevel;

TEST(MenuCommands, NothingFocusedDisablesEveryPayloadCommand)
{
    const FocusedPayloads none;
    for (const auto command : {MenuCommand::toggleInspector, MenuCommand::wideColumns, MenuCommand::metricsColumns,
                               MenuCommand::focusFilter, MenuCommand::showSelectors, MenuCommand::safetyGuarded,
                               MenuCommand::safetyRelaxed, MenuCommand::reconnect, MenuCommand::stopAllPortForwards}) {
        EXPECT_FALSE(menuItemState(command, none, true).enabled) << static_cast<int>(command);
        EXPECT_FALSE(runMenuCommand(command, none));
    }
    EXPECT_FALSE(menuItemState(MenuCommand::wideColumns, none, true).checked) << "an absent binding shows off";
    EXPECT_FALSE(menuItemState(MenuCommand::metricsColumns, none, true).checked);
    EXPECT_EQ(menuItemState(MenuCommand::toggleInspector, none, true).title, "Show Inspector");
    EXPECT_EQ(menuItemState(MenuCommand::focusFilter, none, true).title, "Filter");
    EXPECT_TRUE(menuItemState(MenuCommand::safetyGuarded, none, true).checked) << "the picker shows Guarded";
    EXPECT_TRUE(menuItemState(MenuCommand::keyboardShortcuts, none, true).enabled)
        << "without a window it opens the reference on its own";
    EXPECT_FALSE(runMenuCommand(MenuCommand::keyboardShortcuts, none));
    EXPECT_FALSE(menuItemState(MenuCommand::checkForUpdates, none, false).enabled);
    EXPECT_TRUE(menuItemState(MenuCommand::checkForUpdates, none, true).enabled);
    for (const auto mode : allWindowModes) {
        const auto state = menuItemState(mode, none);
        EXPECT_FALSE(state.enabled);
        EXPECT_FALSE(state.checked);
    }
}

TEST(MenuCommands, PayloadsEnableTheirCommandsAndActThroughThem)
{
    struct Case {
        const char* name;
        bool canRun;
        std::int64_t forwards;
        bool reconnectEnabled;
        bool stopEnabled;
    };
    for (const auto& c : std::vector<Case>{{"failed, one forward", true, 1, true, true},
                                           {"connecting, none", false, 0, false, false},
                                           {"dead forward counts", false, 1, false, true}}) {
        int reconnects = 0;
        int stops = 0;
        FocusedPayloads focused;
        focused.reconnect = ReconnectCommand{c.canRun, [&] { ++reconnects; }};
        focused.portForwards = PortForwardCommands{c.forwards, [&] { ++stops; }};
        EXPECT_EQ(menuItemState(MenuCommand::reconnect, focused, true).enabled, c.reconnectEnabled) << c.name;
        EXPECT_EQ(menuItemState(MenuCommand::stopAllPortForwards, focused, true).enabled, c.stopEnabled) << c.name;
        runMenuCommand(MenuCommand::reconnect, focused);
        runMenuCommand(MenuCommand::stopAllPortForwards, focused);
        EXPECT_EQ(reconnects, c.reconnectEnabled ? 1 : 0) << c.name;
        EXPECT_EQ(stops, c.stopEnabled ? 1 : 0) << c.name;
    }
}

TEST(MenuCommands, InspectorTitleFollowsTheBindingAndTheCommandInvertsIt)
{
    bool shown = true;
    FocusedPayloads focused;
    focused.inspectorPresented = BoolBinding{[&] { return shown; }, [&](bool value) { shown = value; }};
    EXPECT_EQ(menuItemState(MenuCommand::toggleInspector, focused, true).title, "Hide Inspector");
    EXPECT_TRUE(runMenuCommand(MenuCommand::toggleInspector, focused));
    EXPECT_FALSE(shown);
    EXPECT_EQ(menuItemState(MenuCommand::toggleInspector, focused, true).title, "Show Inspector");
}

TEST(MenuCommands, TheFilterItemTakesThePublishersTitleAndRunsItsAction)
{
    int runs = 0;
    FocusedPayloads focused;
    focused.focusFilter = FocusFilterAction{"Find", [&] { ++runs; }};
    const auto state = menuItemState(MenuCommand::focusFilter, focused, true);
    EXPECT_EQ(state.title, "Find");
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(runMenuCommand(MenuCommand::focusFilter, focused));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(menuShortcut(MenuCommand::focusFilter), "Ctrl+F");
}

TEST(MenuCommands, ColumnTogglesShowAndWriteTheirBindingsAndSelectorsRunsItsAction)
{
    struct Toggle {
        MenuCommand command;
        const char* title;
        std::optional<std::string_view> keys;
    };
    for (const auto& toggle : {Toggle{MenuCommand::wideColumns, "Wide Columns", "Ctrl+Alt+W"},
                               Toggle{MenuCommand::metricsColumns, "Metrics Columns", std::nullopt}}) {
        bool on = false;
        FocusedPayloads focused;
        auto& binding = toggle.command == MenuCommand::wideColumns ? focused.wideColumns : focused.metricsColumns;
        binding = BoolBinding{[&] { return on; }, [&](bool value) { on = value; }};
        auto state = menuItemState(toggle.command, focused, true);
        EXPECT_EQ(state, (MenuItemState{toggle.title, true, true, false})) << toggle.title;
        EXPECT_TRUE(runMenuCommand(toggle.command, focused));
        EXPECT_TRUE(on) << toggle.title;
        EXPECT_TRUE(menuItemState(toggle.command, focused, true).checked) << "the item follows the binding";
        // The table switched it back itself: the next trigger turns it on again, not off.
        on = false;
        EXPECT_TRUE(runMenuCommand(toggle.command, focused));
        EXPECT_TRUE(on) << toggle.title;
        EXPECT_EQ(menuShortcut(toggle.command), toggle.keys) << toggle.title;
    }

    int opened = 0;
    FocusedPayloads focused;
    focused.showSelectors = FocusedAction{[&] { ++opened; }};
    EXPECT_EQ(menuItemState(MenuCommand::showSelectors, focused, true),
              (MenuItemState{"Selectors\u2026", true, false, false}));
    EXPECT_TRUE(runMenuCommand(MenuCommand::showSelectors, focused));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(menuShortcut(MenuCommand::showSelectors), "Ctrl+Shift+F");
}

TEST(MenuCommands, SafetyPickerShowsAndSetsTheLevel)
{
    std::optional<SafetyLevel> written;
    FocusedPayloads focused;
    focused.safetyLevel = SafetyLevelCommands{SafetyLevel::relaxed, [&](SafetyLevel level) { written = level; }};
    EXPECT_TRUE(menuItemState(MenuCommand::safetyRelaxed, focused, true).checked);
    EXPECT_FALSE(menuItemState(MenuCommand::safetyGuarded, focused, true).checked);
    runMenuCommand(MenuCommand::safetyGuarded, focused);
    EXPECT_EQ(written, SafetyLevel::guarded);
}

TEST(MenuCommands, ModeTogglesNeedAConnectionAndTopologyItsKind)
{
    std::optional<WindowMode> active;
    WindowModeCommands commands;
    for (const auto mode : allWindowModes)
        commands.modes[mode] = BoolBinding{[&active, mode] { return active == mode; }, [&active, mode](bool on) {
                                               if (on)
                                                   active = mode;
                                               else if (active == mode)
                                                   active.reset();
                                           }};
    FocusedPayloads focused;
    focused.windowModes = commands;
    runModeToggle(WindowMode::firehose, true, focused);
    EXPECT_EQ(active, std::nullopt) << "not connected";

    focused.windowModes->connected = true;
    EXPECT_FALSE(menuItemState(WindowMode::topology, focused).enabled);
    EXPECT_TRUE(menuItemState(WindowMode::helm, focused).enabled);
    runModeToggle(WindowMode::firehose, true, focused);
    EXPECT_EQ(active, WindowMode::firehose);
    EXPECT_TRUE(menuItemState(WindowMode::firehose, focused).checked);
    runModeToggle(WindowMode::helm, false, focused);
    EXPECT_EQ(active, WindowMode::firehose) << "switching off a mode that is not active changes nothing";
    focused.windowModes->topologyAvailable = true;
    EXPECT_TRUE(menuItemState(WindowMode::topology, focused).enabled);
}

TEST(MenuCommands, DetailTabItemsFollowThePublishedTabsAndSelectByPosition)
{
    FocusedPayloads focused;
    EXPECT_TRUE(detailTabItems(focused).empty()) << "no items and no divider without the payload";
    EXPECT_FALSE(selectDetailTab(0, focused));

    std::vector<std::string> selected;
    focused.detailTabs = DetailTabCommands{{"Overview", "Events", "YAML"}, "Overview",
                                           [&](const std::string& name) { selected.push_back(name); }};
    EXPECT_EQ(detailTabItems(focused), (std::vector<DetailTabItem>{
                                           {"Overview", "Ctrl+1"}, {"Events", "Ctrl+2"}, {"YAML", "Ctrl+3"}}));
    EXPECT_TRUE(selectDetailTab(1, focused));
    EXPECT_FALSE(selectDetailTab(3, focused));
    EXPECT_EQ(selected, (std::vector<std::string>{"Events"}));

    // The digit covers positions one to nine; a tenth tab has an item without a key.
    focused.detailTabs->tabs = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const auto items = detailTabItems(focused);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[8].shortcut, "Ctrl+9");
    EXPECT_EQ(items[9].shortcut, std::nullopt);
}

TEST(ShortcutCatalog, ListsEveryMenuKeyOnceAndSpeaksIt)
{
    const auto catalog = ShortcutCatalog::standard(ModeRegistry{});
    std::vector<std::string> listed;
    for (const auto& section : catalog.sections()) {
        std::set<std::string> ids;
        for (const auto& item : section.items) {
            EXPECT_TRUE(ids.insert(item.id()).second) << item.id();
            EXPECT_FALSE(item.spoken.empty()) << item.id();
            listed.push_back(item.keys);
        }
    }
    std::set<std::string> keys;
    for (const auto command : allMenuCommands) {
        if (const auto shortcut = menuShortcut(command)) {
            EXPECT_EQ(std::count(listed.begin(), listed.end(), std::string(*shortcut)), 1) << *shortcut;
            EXPECT_TRUE(keys.insert(std::string(*shortcut)).second) << "two commands on " << *shortcut;
        }
    }
    // The keys no menu carries: the tables' own and the confirm bypass.
    for (const char* own : {"/", "j \u00B7 k", "Alt-click"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), std::string(own)), 1) << own;
    EXPECT_EQ(ShortcutCatalog::spokenKeys("Ctrl+Alt+I"), "Control Alt I");
    EXPECT_EQ(ShortcutCatalog::spokenKeys("Ctrl+/"), "Control Slash");
    EXPECT_EQ(ShortcutCatalog::spokenKeys("Ctrl++"), "Control Plus");
}

TEST(ShortcutCatalog, InstalledModesBringTheirToggleKeys)
{
    ModeRegistry modes;
    modes.install(WindowMode::helm);
    const auto catalog = ShortcutCatalog::standard(modes);
    bool found = false;
    for (const auto& section : catalog.sections())
        for (const auto& item : section.items)
            found = found || (item.keys == menuShortcut(WindowMode::helm) && item.label == "Helm Releases");
    EXPECT_TRUE(found);
    EXPECT_EQ(menuShortcut(WindowMode::firehose), "Ctrl+Alt+1");
    EXPECT_EQ(menuShortcut(WindowMode::topology), "Ctrl+Alt+5");
}

TEST(FocusedValueRegistry, TheFocusedPublisherDecidesAndAWithdrawnOneLeavesNothing)
{
    FocusedValueRegistry registry;
    int changes = 0;
    auto connection = registry.changed.connect([&] { ++changes; });
    FocusedPayloads a;
    a.reconnect = ReconnectCommand{true, [] {}};
    registry.publish(1, a);
    EXPECT_FALSE(registry.current().reconnect) << "not focused yet";
    registry.setFocused(1);
    EXPECT_TRUE(registry.current().reconnect);
    registry.publish(2, FocusedPayloads{});
    registry.setFocused(2);
    EXPECT_FALSE(registry.current().reconnect);
    registry.setFocused(1);
    registry.withdraw(1);
    EXPECT_FALSE(registry.current().reconnect);
    EXPECT_EQ(registry.focused(), std::nullopt);
    EXPECT_EQ(changes, 4) << "focusing 1, focusing 2, back to 1, withdrawing it";
}

} // namespace

TEST(MenuCommands, NavigationCommandsRunTheFocusedActionElseOpenTheirWindows)
{
    struct Case {
        MenuCommand command;
        const char* title;
        const char* keys;
        std::optional<FocusedAction> FocusedPayloads::*payload;
    };
    const Case cases[] = {
        {MenuCommand::newClusterWindow, "New Cluster Window\u2026", "Ctrl+N", &FocusedPayloads::openContextPicker},
        {MenuCommand::commandPalette, "Command Palette\u2026", "Ctrl+K", &FocusedPayloads::showCommandPalette},
        {MenuCommand::keyboardShortcuts, "Keyboard Shortcuts", "Ctrl+/", &FocusedPayloads::showShortcuts},
    };
    for (const auto& c : cases) {
        const FocusedPayloads none;
        EXPECT_EQ(menuItemState(c.command, none, false), (MenuItemState{c.title, true, false, false}));
        EXPECT_EQ(menuShortcut(c.command), c.keys);
        EXPECT_FALSE(runMenuCommand(c.command, none)) << c.title << ": the application opens the window";
        int runs = 0;
        FocusedPayloads focused;
        focused.*c.payload = FocusedAction{[&] { ++runs; }};
        EXPECT_TRUE(runMenuCommand(c.command, focused));
        EXPECT_EQ(runs, 1) << c.title;
    }
}
