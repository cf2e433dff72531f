#include "platform/win32/Win32Keyboard.h"

#include <windows.h>
// The seam's own name, not the system's A/W switch.

namespace kivrel {

int16_t TWin32Keyboard::VkKeyScanA(char Ch) {
    // The ANSI lookup: the key table holds code page 932 bytes, and a
    // single byte is what the user wrote.
    return static_cast<int16_t>(::VkKeyScanA(Ch));
}

void TWin32Keyboard::KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                                uintptr_t ExtraInfo) {
    ::keybd_event(VirtualKey, ScanCode, static_cast<DWORD>(Flags),
                  static_cast<ULONG_PTR>(ExtraInfo));
}

}  // namespace kivrel
