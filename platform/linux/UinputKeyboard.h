// Keystrokes through a virtual keyboard of the kernel's input layer
// (/dev/uinput), for desktops without an X display. The character lookup
// comes from a built-in layout: without X there is no keymap to ask.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "BuiltinLayouts.h"
#include "KeyboardSystem.h"

namespace kivrel {

class TUinputKeyboard : public TKeyboardSystem {
public:
    // Creates the device at Path; nothing when that fails, Why then says
    // why.
    static std::unique_ptr<TUinputKeyboard> Open(const char* Path, TBuiltinLayout Layout,
                                                 std::string& Why);
    ~TUinputKeyboard() override;

    int16_t VkKeyScan(char Ch) override { return BuiltinVkKeyScan(FLayout, Ch); }
    // Presses or releases the evdev key of VirtualKey; a release only for a
    // key this keyboard holds.
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;
    void ReleaseAll() noexcept;

private:
    TUinputKeyboard(int Fd, TBuiltinLayout Layout) : FFd(Fd), FLayout(Layout) {}
    void Emit(int Key, bool Press) noexcept;

    int FFd;
    TBuiltinLayout FLayout;
    std::set<int> FHeld;  // evdev codes held down
};

// The built-in layout that matches the system's keyboard setting
// (XKBLAYOUT in /etc/default/keyboard): JP106 for "jp", US101 otherwise.
TBuiltinLayout SystemBuiltinLayout();

}  // namespace kivrel
