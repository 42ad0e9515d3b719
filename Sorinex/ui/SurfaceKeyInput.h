// Turns Qt's key and mouse events into the engine's input records.
#pragma once

#include "Sorinex/engine/Input.h"

#include <QKeyEvent>

#include <string>

namespace sorinex {

// Shift 1, Control 2, Alt 4, Super 8.
std::uint32_t libraryModifiers(Qt::KeyboardModifiers modifiers);

// The engine's key record: special keys by name, everything else by the text it produces
// without the control modifier (Control-C gives "c" with the control bit).
engine::KeyEvent keyEventFor(const QKeyEvent& event, engine::KeyAction action);

// What the input trace may say about a key: the name of a special or modifier key, or "char"
// for any key that types a character, so typed text never reaches the log.
std::string traceKeyName(const QKeyEvent& event);

// The platform's button number (left 0, right 1, middle 2, others above) and the engine's code.
int mouseButtonNumber(Qt::MouseButton button);
engine::MouseButton mouseButtonCode(int buttonNumber);

} // namespace sorinex
