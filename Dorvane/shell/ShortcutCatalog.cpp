#include "Dorvane/shell/ShortcutCatalog.h"

#include "Dorvane/shell/MenuCommands.h"

#include <map>

namespace dorvane::shell {

namespace {

std::string spokenKey(const std::string& key)
{
    static const std::map<std::string, std::string, std::less<>> words{
        {"Ctrl", "Control"}, {"Alt", "Alt"},     {"Shift", "Shift"},   {"Meta", "Super"},
        {",", "Comma"},      {"/", "Slash"},     {".", "Period"},      {"Esc", "Escape"},
        {"Return", "Return"}, {"Enter", "Enter"}, {"Up", "Up arrow"}, {"Down", "Down arrow"},
    };
    const auto found = words.find(key);
    return found == words.end() ? key : found->second;
}

std::string menuKeys(MenuCommand command) { return std::string(*menuShortcut(command)); }

} // namespace

std::string ShortcutCatalog::spokenKeys(const std::string& portable)
{
    // A chord's parts are joined by "+"; a chord ending in "+" (Ctrl++) names the plus key itself.
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < portable.size(); ++i) {
        const char c = portable[i];
        if (c == '+' && !part.empty()) {
            parts.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    if (!part.empty())
        parts.push_back(part);
    std::string spoken;
    for (const auto& p : parts) {
        if (!spoken.empty())
            spoken += ' ';
        spoken += p == "+" ? std::string("Plus") : spokenKey(p);
    }
    return spoken;
}

void ShortcutCatalog::add(const std::string& section, Item item)
{
    if (item.spoken.empty())
        item.spoken = item.chord ? spokenKeys(item.keys) : item.keys;
    for (auto& existing : sections_) {
        if (existing.title == section) {
            existing.items.push_back(std::move(item));
            return;
        }
    }
    sections_.push_back({section, {std::move(item)}});
}

ShortcutCatalog ShortcutCatalog::standard(const ModeRegistry& modes)
{
    ShortcutCatalog catalog;
    catalog.add("Everywhere", {menuKeys(MenuCommand::settings), true, "Settings", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::keyboardShortcuts), true, "This reference", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::commandPalette), true, "Command palette", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::newClusterWindow), true, "New cluster window", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::closeWindow), true, "Close window", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::quit), true, "Quit Dorvane", {}});
    catalog.add("Everywhere", {menuKeys(MenuCommand::fleetOverview), true, "Fleet overview", {}});
    catalog.add("Views & modes", {menuKeys(MenuCommand::toggleInspector), true, "Show or hide the inspector", {}});
    for (const WindowMode mode : allWindowModes) {
        if (!modes.isInstalled(mode))
            continue;
        const std::string label =
            mode == WindowMode::topology ? std::string("Topology \u2014 Cluster kind only") : std::string(title(mode));
        catalog.add("Views & modes", {menuShortcut(mode), true, label, {}});
    }
    // The View menu numbers the inspector's tabs; an object inspector has at most five.
    catalog.add("Views & modes",
                {"Ctrl+1\u2026Ctrl+5", false, "Detail tabs \u2014 Pods have five", "Control 1 through Control 5"});
    catalog.add("Tables & Fleet", {menuKeys(MenuCommand::focusFilter), true, "Focus the current view's filter", {}});
    // The tables' own keys, bound by the tables, not by a menu.
    catalog.add("Tables & Fleet", {"/", false, "Focus filter \u2014 Pods and resource tables", "Slash"});
    catalog.add("Tables & Fleet", {"j \u00B7 k", false, "Move selection \u2014 Pods and resource tables", "J or K"});
    catalog.add("Tables & Fleet", {menuKeys(MenuCommand::showSelectors), true, "Selectors", {}});
    catalog.add("Tables & Fleet", {menuKeys(MenuCommand::wideColumns), true, "Wide columns", {}});
    catalog.add("Tables & Fleet", {menuKeys(MenuCommand::pauseEventStream), true, "Pause event stream", {}});
    catalog.add("Tables & Fleet", {menuKeys(MenuCommand::refreshReleases), true, "Refresh Helm releases", {}});
    catalog.add("Dialogs", {"Return", true, "Confirm", {}});
    catalog.add("Dialogs", {"Esc", true, "Cancel", {}});
    catalog.add("Dialogs", {"Alt-click", false, "Skip one confirm \u2014 relaxed contexts only", "Alt click"});
    return catalog;
}

} // namespace dorvane::shell
