/*
 * Keeps the installed keyboard in one plain process-wide pointer.
 */
#include "keyboard/KeyboardSystem.h"

namespace kivrel {

namespace {
TKeyboardSystem* GKeyboard = nullptr;
}

TKeyboardSystem* KeyboardSystem() noexcept { return GKeyboard; }

TKeyboardSystem* SetKeyboardSystem(TKeyboardSystem* Keyboard) noexcept {
    // Read before the overwrite, so nested scopes can restore it in reverse order.
    TKeyboardSystem* Previous = GKeyboard;
    GKeyboard = Keyboard;
    return Previous;
}

}  // namespace kivrel
