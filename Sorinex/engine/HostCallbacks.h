// The host's side of the engine: what the engine calls back into, per application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sorinex::engine {

class EngineApp;

enum class ClipboardKind { standard = 0, selection = 1 };

// Identifies one paste the engine waits for; the host completes it on the surface that asked.
using ClipboardRequestId = std::uint64_t;

// Something the terminal asks of its host; the engine queues these and reports them on tick.
struct Action {
    enum class Kind { setTitle, ringBell };
    Kind kind;
    void* surfaceUserdata = nullptr;
    std::string text;
};

// Surface callbacks receive the user data the surface was created with; `wakeup` receives the
// application's. A host that has nothing to do in a slot leaves it empty.
struct HostCallbacks {
    void* userdata = nullptr;
    // The desktop has a selection clipboard (X11's primary selection): selecting text sets it and
    // the middle button pastes it.
    bool supportsSelectionClipboard = false;
    // The engine has work for the next tick; may be called from any thread.
    std::function<void(void* appUserdata)> wakeup;
    std::function<bool(EngineApp& app, const Action& action)> action;
    // A paste asks for clipboard text; the host answers by completing the request (or false).
    std::function<bool(void* surfaceUserdata, ClipboardKind kind, ClipboardRequestId request)> readClipboard;
    // A paste that needs the user's consent before it is sent.
    std::function<void(void* surfaceUserdata, const std::string& text, ClipboardRequestId request)>
        confirmReadClipboard;
    // Text the user copied, for the standard clipboard or, where the host has one, the selection's.
    std::function<void(void* surfaceUserdata, ClipboardKind kind, const std::string& text)> writeClipboard;
    // Bytes the terminal produces for the process behind it; valid only during the call.
    std::function<void(void* surfaceUserdata, const char* bytes, std::size_t count)> write;
    std::function<void(void* surfaceUserdata)> closeSurface;
};

} // namespace sorinex::engine
