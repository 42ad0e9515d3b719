#include "Sorinex/ui/SurfaceKeyInput.h"

#include <optional>

namespace sorinex {
namespace {

using engine::Key;

struct SpecialKey {
    Key key;
    const char* name;
};

std::optional<SpecialKey> specialKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return: return SpecialKey{Key::enter, "enter"};
    case Qt::Key_Enter: return SpecialKey{Key::keypadEnter, "keypad-enter"};
    case Qt::Key_Tab: return SpecialKey{Key::tab, "tab"};
    case Qt::Key_Backtab: return SpecialKey{Key::tab, "tab"};
    case Qt::Key_Backspace: return SpecialKey{Key::backspace, "backspace"};
    case Qt::Key_Escape: return SpecialKey{Key::escape, "escape"};
    case Qt::Key_Up: return SpecialKey{Key::up, "up"};
    case Qt::Key_Down: return SpecialKey{Key::down, "down"};
    case Qt::Key_Left: return SpecialKey{Key::left, "left"};
    case Qt::Key_Right: return SpecialKey{Key::right, "right"};
    case Qt::Key_Insert: return SpecialKey{Key::insert, "insert"};
    case Qt::Key_Delete: return SpecialKey{Key::del, "delete"};
    case Qt::Key_Home: return SpecialKey{Key::home, "home"};
    case Qt::Key_End: return SpecialKey{Key::end, "end"};
    case Qt::Key_PageUp: return SpecialKey{Key::pageUp, "page-up"};
    case Qt::Key_PageDown: return SpecialKey{Key::pageDown, "page-down"};
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        static const char* names[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        int index = qtKey - Qt::Key_F1;
        return SpecialKey{Key(int(Key::f1) + index), names[index]};
    }
    return std::nullopt;
}

bool isModifierKey(int qtKey)
{
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Meta ||
        qtKey == Qt::Key_AltGr || qtKey == Qt::Key_CapsLock || qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R;
}

} // namespace

std::uint32_t libraryModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= engine::modShift;
    if (modifiers & Qt::ControlModifier)
        bits |= engine::modControl;
    if (modifiers & Qt::AltModifier)
        bits |= engine::modAlt;
    if (modifiers & Qt::MetaModifier)
        bits |= engine::modSuper;
    return bits;
}

engine::KeyEvent keyEventFor(const QKeyEvent& event, engine::KeyAction action)
{
    engine::KeyEvent key;
    key.action = action;
    key.mods = libraryModifiers(event.modifiers());
    if (event.key() == Qt::Key_Backtab)
        key.mods |= engine::modShift;
    key.consumedMods = engine::translateKeyModifiers(key.mods) & ~std::uint32_t(engine::modControl | engine::modSuper);
    key.keyCode = event.nativeScanCode();
    int qtKey = event.key();
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        key.unshiftedCodepoint = std::uint32_t('a' + (qtKey - Qt::Key_A));
    else if (qtKey >= 0x20 && qtKey < 0x7F)
        key.unshiftedCodepoint = std::uint32_t(qtKey);
    if (auto special = specialKey(qtKey)) {
        key.key = special->key;
        return key;
    }
    QString text = event.text();
    bool controlCharacter = text.size() == 1 && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F);
    if ((controlCharacter || text.isEmpty()) && (key.mods & engine::modControl) && qtKey >= 0x20 && qtKey < 0x7F) {
        // Qt hands Control-C over as the byte 0x03; the engine wants the letter and the bit.
        QChar c(qtKey);
        if (c.isLetter())
            c = (key.mods & engine::modShift) ? c.toUpper() : c.toLower();
        text = QString(c);
    } else if (controlCharacter) {
        text.clear();
    }
    key.text = text.toStdString();
    return key;
}

std::string traceKeyName(const QKeyEvent& event)
{
    if (auto special = specialKey(event.key()))
        return special->name;
    if (isModifierKey(event.key()))
        return "modifier";
    return "char";
}

int mouseButtonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: return 5;
    }
}

engine::MouseButton mouseButtonCode(int buttonNumber)
{
    switch (buttonNumber) {
    case 0: return engine::MouseButton::left;
    case 1: return engine::MouseButton::right;
    case 2: return engine::MouseButton::middle;
    default: return engine::MouseButton::unknown;
    }
}

} // namespace sorinex
