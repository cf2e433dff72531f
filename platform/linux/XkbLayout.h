// A keyboard layout as xkbcommon describes it, answering the questions
// keystroke synthesis asks: which key and modifiers type a character (as
// the Windows layout lookup answers), and which key carries a keysym.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xkb_keymap;

namespace kivrel {

class TXkbLayout {
public:
    // Takes over one reference to Keymap. BaseGroup is the group typed in
    // without switching (the locked group of a live keyboard).
    TXkbLayout(xkb_keymap* Keymap, uint32_t BaseGroup);
    ~TXkbLayout();
    TXkbLayout(const TXkbLayout&) = delete;
    TXkbLayout& operator=(const TXkbLayout&) = delete;

    // A keymap compiled from names ("us", "jp"; Variant may be empty;
    // comma-separated lists give several groups). Throws Exception when
    // xkbcommon cannot compile it.
    static std::unique_ptr<TXkbLayout> FromNames(const std::string& Layout,
                                                 const std::string& Variant = "");

    // The answer of the Windows lookup for the one-byte character Ch: low
    // byte the virtual key, high byte the shift state (1 Shift, 2 Ctrl,
    // 4 Alt, 8 kana); -1 when no key types it. The cheapest key and level
    // win: none < Shift < kana group < AltGr (Ctrl + Alt), and among equals
    // the lowest virtual key. Control codes are Ctrl with their character.
    int16_t VkKeyScanA(char Ch) const;

    // The keysym of X key Keycode in the base group without modifiers; 0
    // for none.
    uint32_t BaseKeysym(uint32_t Keycode) const;
    // The lowest X key whose base-group keysym without modifiers is
    // Keysym; 0 for none.
    uint32_t KeyOfKeysym(uint32_t Keysym) const;
    // Whether Keycode has a level in the base group reached by AltGr alone.
    bool HasAltGrLevel(uint32_t Keycode) const;

    // The group that holds kana keysyms, other than the base group; -1
    // when the keymap has none.
    int32_t KanaGroup() const noexcept { return FKanaGroup; }
    uint32_t BaseGroup() const noexcept { return FBaseGroup; }

private:
    int32_t Scan(uint32_t Keysym) const;  // -1 or (shift state << 8 | vk)
    xkb_keymap* FKeymap;
    uint32_t FBaseGroup;
    int32_t FKanaGroup = -1;
    uint32_t FShiftMask = 0, FCtrlMask = 0, FAltMask = 0, FAltGrMask = 0;
};

}  // namespace kivrel
