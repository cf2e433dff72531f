// Keystrokes through a virtual keyboard of the kernel's input layer
// (/dev/uinput), for Wayland desktops and desktops without an X display.
// The kernel carries key codes; the desktop turns them into symbols with
// the user's keymap, so the keys are looked up in that keymap compiled from
// the user's layout names (UinputKeymap.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keyboard/KeyboardSystem.h"
#include "platform/linux/UinputKeymap.h"
#include "platform/linux/XkbLayout.h"
#include "platform/posix/PosixHandles.h"

namespace kivrel {

class TUinputKeyboard : public TKeyboardSystem {
public:
    // Creates the device at Path for the keymap of Names; nothing when that
    // fails, Why then says why and how to get the rights. When xkbcommon
    // cannot compile Names, the lookup falls back to the built-in layout
    // Fallback and the keys to their 106/109 positions.
    static std::unique_ptr<TUinputKeyboard> Open(const char* Path, const TLayoutNames& Names,
                                                 TBuiltinLayout Fallback, std::string& Why);
    // The same for the user's layout (UserLayoutNames).
    static std::unique_ptr<TUinputKeyboard> Open(const char* Path, TBuiltinLayout Fallback,
                                                 std::string& Why) {
        return Open(Path, UserLayoutNames(), Fallback, Why);
    }
    ~TUinputKeyboard() override;

    int16_t VkKeyScanA(char Ch) override;
    // Presses or releases the key of VirtualKey in the keymap (EvdevKeyOn);
    // a release only for a key this keyboard holds.
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;
    void ReleaseAll() noexcept;
    // Whether some key of the keymap carries Zenkaku_Hankaku: without one,
    // the Kanji key (button 3) presses the kernel's Hankaku/Zenkaku key,
    // to which that keymap gives no symbol.
    bool HasKanjiKey() const noexcept { return FHasKanjiKey; }

private:
    TUinputKeyboard(TUniqueFd Fd, std::unique_ptr<TXkbLayout> Keymap, TBuiltinLayout Fallback);
    int KeyOf(uint8_t VirtualKey) const;
    void Emit(int Key, bool Press) noexcept;

    TUniqueFd FFd;
    std::unique_ptr<TXkbLayout> FKeymap;  // null: the built-in fallback
    TBuiltinLayout FFallback;
    bool FHasKanjiKey = false;
    std::set<int> FHeld;  // evdev codes held down
};

// The built-in layout that matches the system's keyboard setting
// (XKBLAYOUT in /etc/default/keyboard): JP106 for "jp", US101 otherwise.
TBuiltinLayout SystemBuiltinLayout();

}  // namespace kivrel
