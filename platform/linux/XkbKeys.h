// Virtual keys on a live keymap: the one rule the XTest and the uinput
// keyboards both type by. Letters and digits press the key that carries
// them, the other codes the key of their place (EvdevKeys.h), the IME codes
// the key carrying their symbol, and Ctrl + Alt before a key with an AltGr
// level becomes AltGr. What is pressed goes to a TKeyOutput.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/linux/XkbLayout.h"

namespace kivrel {

// Where the keys chosen go: X key codes (evdev code + 8).
class TKeyOutput {
public:
    virtual ~TKeyOutput() = default;
    virtual void Key(uint32_t Keycode, bool Press) = 0;
    // Locks Group while Kana is held; false where the keyboard cannot lock
    // a group (Kana is then a key like any other).
    virtual bool LockGroup(uint32_t Group) { (void)Group; return false; }
    // Gives back the group of before LockGroup.
    virtual void RestoreGroup() {}
};

class TXkbKeys {
public:
    explicit TXkbKeys(TKeyOutput& Out) : FOut(Out) {}

    // The keymap typed on from now on; keys held stay held and are released
    // where they were pressed. Null: every code on its place.
    void SetLayout(std::unique_ptr<TXkbLayout> Layout);
    bool HasLayout() const noexcept { return FLayout != nullptr; }
    const TXkbLayout& Layout() const noexcept { return *FLayout; }

    // As the Windows lookup answers on the keymap: a key that carries a
    // letter or digit (unshifted, in the group typed in) answers with that
    // character's own code ('A'..'Z', '0'..'9'), wherever the key lies; the
    // others with the code of their place. -1 without a layout.
    int16_t VkKeyScanA(char Ch) const;
    // The X key VirtualKey presses: the key carrying the letter or digit
    // (its place when none does: a keymap without Latin letters); the other
    // codes their place, except where a letter moved onto it: then the key
    // the letter left, so that every key keeps a code; the IME codes, on a
    // place without a symbol, the key carrying their symbol. 0 for none.
    uint32_t KeycodeOf(uint8_t VirtualKey) const;

    // A press or a release. A release goes out only for a key held; Kana
    // held selects the keymap's kana group where the output can lock one.
    void KeybdEvent(uint8_t VirtualKey, bool Release);
    // Releases every key held (AltGr too) and gives back the group.
    void ReleaseAll() noexcept;
    bool KanaLocked() const noexcept { return FKanaLocked; }

private:
    void PlaceKeys();
    void Press(uint8_t VirtualKey);
    void ReleaseKey(uint8_t VirtualKey);
    uint32_t Level3Key() const;  // the key pressed for AltGr, or 0

    TKeyOutput& FOut;
    std::unique_ptr<TXkbLayout> FLayout;
    std::array<uint32_t, 256> FKeyOfVk{};  // virtual key -> X key it presses, or 0
    std::array<int16_t, 256> FVkOfKey{};   // X key -> its virtual key, or -1
    std::map<uint8_t, uint32_t> FHeld;
    bool FKanaLocked = false;
    uint32_t FAltGrKey = 0;  // the level-three key pressed for AltGr
};

}  // namespace kivrel
