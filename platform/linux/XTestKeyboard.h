// Keystrokes into an X display through the XTest extension, and the
// display's live keymap for the character lookup.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "keyboard/KeyboardSystem.h"
#include "platform/linux/X11Handles.h"
#include "platform/linux/XkbKeys.h"
#include "platform/linux/XkbLayout.h"

namespace kivrel {

class TXTestKeyboard : public TKeyboardSystem, private TKeyOutput {
public:
    // Opens DisplayName (nullptr: $DISPLAY) and reads its keymap. Nothing
    // when there is no display or it lacks XTest or XKB; Why then says why.
    // A keymap without a Zenkaku_Hankaku key gets it on the kernel's
    // Hankaku/Zenkaku key (X keycode 93) until the keyboard is destroyed;
    // one that a Kivrel of this host ended by SIGKILL left is undone first.
    static std::unique_ptr<TXTestKeyboard> Open(const char* DisplayName, std::string& Why);
    // Gives the key back its symbol of before where Kivrel bound one and
    // the keymap still holds that binding.
    ~TXTestKeyboard() override;

    // Takes the keymap changes the display has reported (the keymap read
    // again, the Kanji key bound again); true when it was read again. For
    // when ConnectionFd() becomes readable.
    bool FollowKeymap();
    // The display connection's socket, for an event loop to watch.
    int ConnectionFd() const noexcept;

    // From the keymap of now (see FollowKeymap), by the rule of TXkbKeys.
    int16_t VkKeyScanA(char Ch) override;
    // Presses or releases the key of VirtualKey on the keymap of now, by
    // the rule of TXkbKeys. Keys without a symbol in the keymap (the
    // Japanese IME keys on many keymaps) fall back to a key that carries the
    // symbol they stand for.
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;

    // Releases every key this keyboard holds and restores the group.
    void ReleaseAll() noexcept;
    const TXkbLayout& Layout() const noexcept { return FKeys.Layout(); }

private:
    TXTestKeyboard(TUniqueDisplay X, std::string DisplayName, int XkbEventBase);
    // Reads the keymap (and binds the Kanji key where it lacks one); false,
    // with Why, when it cannot be read.
    bool LoadKeymap(std::string& Why);
    // Drops the binding made before when the Kanji key no longer types it.
    void ForgetLostBinding(uint32_t KanjiKeysymNow);
    // Takes the received keymap events; whether one reported a change.
    bool TakeKeymapEvents();
    // Follows the changes received so far, without a round trip.
    bool TakeKeymapChanges();
    // TKeyOutput: XTest's fake key events, the group locked for Kana.
    void Key(uint32_t Keycode, bool Press) override;
    bool LockGroup(uint32_t Group) override;
    void RestoreGroup() override;

    Display* Dpy() const noexcept { return FDisplay.get(); }
    TUniqueDisplay FDisplay;
    std::string FDisplayName;  // empty: $DISPLAY
    int FXkbEventBase;
    TXkbKeys FKeys{*this};
    uint32_t FSavedGroup = 0;           // the group before Kana locked the kana group
    uint32_t FBoundKey = 0;             // the key given Zenkaku_Hankaku, or 0
    unsigned long FBindRequest = 0;     // the serial of the request binding it
    bool FBindingReplaced = false;      // a whole new keymap came after it
    bool FBindingNoted = false;         // the root window notes a binding of ours
};

}  // namespace kivrel
