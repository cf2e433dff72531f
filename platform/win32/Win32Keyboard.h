// The live keyboard of Windows: layout lookups and synthetic key events go
// straight to user32.
#pragma once

#include "keyboard/KeyboardSystem.h"

namespace kivrel {

class TWin32Keyboard : public TKeyboardSystem {
public:
    // VkKeyScanA on the keyboard layout of the calling thread.
    int16_t VkKeyScanA(char Ch) override;
    // keybd_event with the arguments as given.
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;
};

}  // namespace kivrel
