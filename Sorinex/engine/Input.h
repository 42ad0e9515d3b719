// What the host hands the engine for keyboard and mouse input.
#pragma once

#include <cstdint>
#include <string>

namespace sorinex::engine {

// Modifier bits as the host reports them: no left/right distinction.
enum Mods : std::uint32_t {
    modNone = 0,
    modShift = 1,
    modControl = 2,
    modAlt = 4,
    modSuper = 8,
    modCapsLock = 16,
};

enum class KeyAction { release = 0, press = 1, repeat = 2 };

// Keys that have an encoding of their own; every other key is sent by its text.
enum class Key {
    unidentified,
    enter,
    tab,
    backspace,
    escape,
    up,
    down,
    left,
    right,
    insert,
    del,
    home,
    end,
    pageUp,
    pageDown,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    keypadEnter,
};

struct KeyEvent {
    KeyAction action = KeyAction::press;
    std::uint32_t mods = modNone;
    // Modifiers that already shaped `text` (shift in "A"); never control or super.
    std::uint32_t consumedMods = modNone;
    Key key = Key::unidentified;
    // The platform's own key code, for the host's trace; the encoding does not use it.
    std::uint32_t keyCode = 0;
    // UTF-8 the key produces without the control modifier ("c" for Control-C); empty for
    // special keys.
    std::string text;
    std::uint32_t unshiftedCodepoint = 0;
    bool composing = false;
};

// The modifiers the key's text already carries: shift, alt and caps lock, never control or super.
std::uint32_t translateKeyModifiers(std::uint32_t mods);

enum class MouseButton { unknown = 0, left = 1, right = 2, middle = 3 };
enum class MouseState { release = 0, press = 1 };

// Bit 0 of the scroll-modifier word: the deltas are pixels, not lines.
inline constexpr std::uint32_t scrollPrecision = 1;

enum class ColorScheme { light = 0, dark = 1 };

} // namespace sorinex::engine
