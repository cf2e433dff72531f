// Keystrokes through a virtual keyboard of the kernel's input layer
// (/dev/uinput), for Wayland desktops and desktops without an X display.
// The kernel carries key codes; the desktop turns them into symbols with
// its keymap, so the keys are chosen on that keymap (TXkbKeys, the rule the
// XTest keyboard types by): the one the compositor gives its clients
// (WaylandKeymap.h), followed as it changes, else one compiled from the
// user's layout names (UinputKeymap.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keyboard/KeyboardSystem.h"
#include "platform/linux/UinputKeymap.h"
#include "platform/linux/WaylandKeymap.h"
#include "platform/linux/XkbKeys.h"
#include "platform/linux/XkbLayout.h"
#include "platform/posix/PosixHandles.h"

struct input_event;

namespace kivrel {

class TUinputKeyboard : public TKeyboardSystem, private TKeyOutput {
public:
    // Where the events go: Count events written at once (a key and its
    // report).
    using TWriter = std::function<void(const input_event* Events, size_t Count)>;

    // Creates the device at Path, typing on Keymap; nothing when that fails,
    // Why then says why and how to get the rights. Without Keymap (xkbcommon
    // could not compile the names) the lookup falls back to the built-in
    // layout Fallback and the keys to their 106/109 positions.
    static std::unique_ptr<TUinputKeyboard> Open(const char* Path,
                                                 std::unique_ptr<TXkbLayout> Keymap,
                                                 TBuiltinLayout Fallback, std::string& Why);
    // The same for the keymap of Names (a fallback when it does not compile).
    static std::unique_ptr<TUinputKeyboard> Open(const char* Path, const TLayoutNames& Names,
                                                 TBuiltinLayout Fallback, std::string& Why);
    // No device: the events go to Writer instead.
    TUinputKeyboard(TWriter Writer, std::unique_ptr<TXkbLayout> Keymap, TBuiltinLayout Fallback);
    ~TUinputKeyboard() override;

    // Follows Live from now on: its keymap, once it has one, and each
    // change it reports.
    void Follow(std::unique_ptr<TWaylandKeymap> Live);
    // Whether the keys are chosen on the compositor's keymap now.
    bool FollowsLiveKeymap() const noexcept;
    // Takes the changes Live has reported (call it when LiveFd() becomes
    // readable); true when the keymap changed. VkKeyScanA and KeybdEvent
    // take them first too.
    bool FollowKeymap();
    // Live's sockets; -1 when nothing is followed.
    int LiveFd() const noexcept { return FLive ? FLive->ConnectionFd() : -1; }
    int LiveGroupFd() const noexcept { return FLive ? FLive->GroupFd() : -1; }
    // The device as sway names it ("vendor:product:name").
    static std::string SwayIdentifier();
    // The keymap typed on from now on (keys held go up where they went
    // down).
    void SetKeymap(std::unique_ptr<TXkbLayout> Keymap);

    int16_t VkKeyScanA(char Ch) override;
    // Presses or releases the key of VirtualKey by the rule of TXkbKeys; a
    // release only for a key this keyboard holds.
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;
    void ReleaseAll() noexcept;
    // Whether some key of the keymap carries Zenkaku_Hankaku: without one,
    // the Kanji key (button 3) presses the kernel's Hankaku/Zenkaku key,
    // to which that keymap gives no symbol.
    bool HasKanjiKey() const noexcept;
    const TXkbKeys& Keys() const noexcept { return FKeys; }

private:
    TUinputKeyboard(TUniqueFd Fd, std::unique_ptr<TXkbLayout> Keymap, TBuiltinLayout Fallback);
    void Key(uint32_t Keycode, bool Press) override;  // TKeyOutput

    TUniqueFd FFd;
    TWriter FWriter;
    TXkbKeys FKeys{*this};
    TBuiltinLayout FFallback;
    std::unique_ptr<TWaylandKeymap> FLive;
};

// The built-in layout that matches the system's keyboard setting (XKBLAYOUT
// in KeyboardFile): JP106 for "jp" first, US101 otherwise.
TBuiltinLayout SystemBuiltinLayout(const char* KeyboardFile = "/etc/default/keyboard");

}  // namespace kivrel
