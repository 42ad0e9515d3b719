// The payloads a window publishes for the application's menus, and the registry that tells the
// menus which window's payloads count: the one that has keyboard focus.
//
// Menu commands never hold a window. Each reads the payload under its key and is unavailable
// while the key holds none. Main thread only.
#pragma once

#include "Dorvane/session/SafetyLevel.h"
#include "Dorvane/shell/WindowMode.h"
#include "Platform/async/Signal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::shell {

/// A two-way truth value: read it, or write it through the publisher.
struct BoolBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

struct WindowModeCommands {
    std::map<WindowMode, BoolBinding> modes; // one binding per installed mode
    bool connected = false;
    bool topologyAvailable = false;
};

struct SafetyLevelCommands {
    SafetyLevel level = SafetyLevel::guarded;
    std::function<void(SafetyLevel)> set;
};

struct ReconnectCommand {
    bool canRun = false;
    std::function<void()> run;
};

struct PortForwardCommands {
    std::int64_t activeCount = 0;
    std::function<void()> stopAll;
};

/// A plain action: show the shortcut sheet, the palette, the selector editor, ...
struct FocusedAction {
    std::function<void()> run;
};

struct FocusFilterAction {
    std::string title;
    std::function<void()> run;
};

struct DetailTabCommands {
    std::vector<std::string> tabs;
    std::string selected;
    std::function<void(const std::string&)> select;
};

/// Everything one window publishes; an absent member is a key the window publishes nothing under.
struct FocusedPayloads {
    std::optional<WindowModeCommands> windowModes;
    std::optional<SafetyLevelCommands> safetyLevel;
    std::optional<ReconnectCommand> reconnect;
    std::optional<PortForwardCommands> portForwards;
    std::optional<FocusedAction> showShortcuts;
    std::optional<FocusedAction> showCommandPalette;
    std::optional<FocusedAction> openContextPicker;
    std::optional<BoolBinding> inspectorPresented;
    std::optional<FocusFilterAction> focusFilter;
    std::optional<FocusedAction> showSelectors;
    std::optional<BoolBinding> wideColumns;
    std::optional<BoolBinding> metricsColumns;
    std::optional<BoolBinding> firehosePaused;
    std::optional<FocusedAction> refreshReleases;
    std::optional<DetailTabCommands> detailTabs;
};

/// The publishers (windows) by an id of the caller's choosing, and which of them has focus.
class FocusedValueRegistry {
public:
    using PublisherId = std::uintptr_t;

    /// Replaces what `publisher` publishes; the menus follow when it has focus.
    void publish(PublisherId publisher, FocusedPayloads payloads);
    /// The publisher is gone: its payloads with it.
    void withdraw(PublisherId publisher);
    /// The publisher that has focus now; none when no window does or it publishes nothing.
    void setFocused(std::optional<PublisherId> publisher);

    /// The focused publisher's payloads, or an empty set.
    const FocusedPayloads& current() const;
    std::optional<PublisherId> focused() const { return focused_; }

    /// After every change of what `current` returns (or may return).
    async::Signal<void()> changed;

private:
    std::map<PublisherId, FocusedPayloads> published_;
    std::optional<PublisherId> focused_;
};

} // namespace dorvane::shell
