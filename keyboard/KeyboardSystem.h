// The seam between keystroke synthesis and the system's keyboard.
//
// Every platform (and every test) supplies one TKeyboardSystem; CharToKey
// and SendKey reach the system only through the one that is installed.
#pragma once

#include <cstdint>

namespace kivrel {

class TKeyboardSystem {
public:
    virtual ~TKeyboardSystem() = default;

    // Which key types the one-byte character Ch (code page 932) on the
    // current layout, answered as the Windows layout lookup does: low byte
    // the virtual-key code, high byte the shift state (1 Shift, 2 Ctrl,
    // 4 Alt, 8 kana); -1 when no key types it.
    virtual int16_t VkKeyScanA(char Ch) = 0;

    // Adds one synthetic key event to the system's keyboard input, in the
    // shape of the Windows key event call: Flags is 0 for a press or
    // KEYEVENTF_KEYUP for a release.
    virtual void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                            uintptr_t ExtraInfo) = 0;
};

// The keyboard in use; nullptr until one is installed.
TKeyboardSystem* KeyboardSystem() noexcept;

// Installs Keyboard (not owned) and returns the one it replaces.
TKeyboardSystem* SetKeyboardSystem(TKeyboardSystem* Keyboard) noexcept;

// Installs a keyboard for the lifetime of the scope.
class TKeyboardScope {
public:
    explicit TKeyboardScope(TKeyboardSystem& Keyboard)
        : FPrevious(SetKeyboardSystem(&Keyboard)) {}
    ~TKeyboardScope() { SetKeyboardSystem(FPrevious); }
    TKeyboardScope(const TKeyboardScope&) = delete;
    TKeyboardScope& operator=(const TKeyboardScope&) = delete;

private:
    TKeyboardSystem* FPrevious;
};

}  // namespace kivrel
