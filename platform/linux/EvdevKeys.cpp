/*
 * Translates between virtual-key codes and evdev key codes from one list of pairs. The forward
 * table is filled from that list on first use, and the reverse table is derived from the forward
 * one on its own first use, so a row added to the list reaches both directions and the array of
 * keys in use. Both tables are function-local statics, left unchanged once built. The IME keysyms
 * come from a separate switch that does not consult the tables.
 */
#include "platform/linux/EvdevKeys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>

namespace kivrel {

namespace {

using TVkTable = std::array<uint16_t, 256>;

TVkTable MakeVkTable() {
    // Zeroed first, so a code without a row below reads 0, which the lookups take as "no key".
    TVkTable T{};
    const struct { uint8_t Vk; uint16_t Key; } Keys[] = {
        {0x08, KEY_BACKSPACE}, {0x09, KEY_TAB}, {0x0C, KEY_CLEAR}, {0x0D, KEY_ENTER},
        {0x10, KEY_LEFTSHIFT}, {0x11, KEY_LEFTCTRL}, {0x12, KEY_LEFTALT},
        {0x13, KEY_PAUSE}, {0x14, KEY_CAPSLOCK},
        // The IME keys of the Japanese keyboard.
        {0x15, KEY_KATAKANAHIRAGANA}, {0x19, KEY_ZENKAKUHANKAKU},
        {0x1B, KEY_ESC}, {0x1C, KEY_HENKAN}, {0x1D, KEY_MUHENKAN},
        {0x20, KEY_SPACE}, {0x21, KEY_PAGEUP}, {0x22, KEY_PAGEDOWN}, {0x23, KEY_END},
        {0x24, KEY_HOME}, {0x25, KEY_LEFT}, {0x26, KEY_UP}, {0x27, KEY_RIGHT},
        {0x28, KEY_DOWN}, {0x29, KEY_SELECT}, {0x2A, KEY_PRINT}, {0x2C, KEY_SYSRQ},
        {0x2D, KEY_INSERT}, {0x2E, KEY_DELETE}, {0x2F, KEY_HELP},
        {0x30, KEY_0}, {0x31, KEY_1}, {0x32, KEY_2}, {0x33, KEY_3}, {0x34, KEY_4},
        {0x35, KEY_5}, {0x36, KEY_6}, {0x37, KEY_7}, {0x38, KEY_8}, {0x39, KEY_9},
        {'A', KEY_A}, {'B', KEY_B}, {'C', KEY_C}, {'D', KEY_D}, {'E', KEY_E},
        {'F', KEY_F}, {'G', KEY_G}, {'H', KEY_H}, {'I', KEY_I}, {'J', KEY_J},
        {'K', KEY_K}, {'L', KEY_L}, {'M', KEY_M}, {'N', KEY_N}, {'O', KEY_O},
        {'P', KEY_P}, {'Q', KEY_Q}, {'R', KEY_R}, {'S', KEY_S}, {'T', KEY_T},
        {'U', KEY_U}, {'V', KEY_V}, {'W', KEY_W}, {'X', KEY_X}, {'Y', KEY_Y},
        {'Z', KEY_Z},
        {0x5B, KEY_LEFTMETA}, {0x5C, KEY_RIGHTMETA}, {0x5D, KEY_COMPOSE}, {0x5F, KEY_SLEEP},
        {0x60, KEY_KP0}, {0x61, KEY_KP1}, {0x62, KEY_KP2}, {0x63, KEY_KP3},
        {0x64, KEY_KP4}, {0x65, KEY_KP5}, {0x66, KEY_KP6}, {0x67, KEY_KP7},
        {0x68, KEY_KP8}, {0x69, KEY_KP9}, {0x6A, KEY_KPASTERISK}, {0x6B, KEY_KPPLUS},
        {0x6C, KEY_KPCOMMA}, {0x6D, KEY_KPMINUS}, {0x6E, KEY_KPDOT}, {0x6F, KEY_KPSLASH},
        {0x70, KEY_F1}, {0x71, KEY_F2}, {0x72, KEY_F3}, {0x73, KEY_F4}, {0x74, KEY_F5},
        {0x75, KEY_F6}, {0x76, KEY_F7}, {0x77, KEY_F8}, {0x78, KEY_F9}, {0x79, KEY_F10},
        {0x7A, KEY_F11}, {0x7B, KEY_F12}, {0x7C, KEY_F13}, {0x7D, KEY_F14},
        {0x7E, KEY_F15}, {0x7F, KEY_F16}, {0x80, KEY_F17}, {0x81, KEY_F18},
        {0x82, KEY_F19}, {0x83, KEY_F20}, {0x84, KEY_F21}, {0x85, KEY_F22},
        {0x86, KEY_F23}, {0x87, KEY_F24},
        {0x90, KEY_NUMLOCK}, {0x91, KEY_SCROLLLOCK},
        {0xA0, KEY_LEFTSHIFT}, {0xA1, KEY_RIGHTSHIFT}, {0xA2, KEY_LEFTCTRL},
        {0xA3, KEY_RIGHTCTRL}, {0xA4, KEY_LEFTALT}, {0xA5, KEY_RIGHTALT},
        {0xA6, KEY_BACK}, {0xA7, KEY_FORWARD}, {0xA8, KEY_REFRESH}, {0xA9, KEY_STOP},
        {0xAA, KEY_SEARCH}, {0xAB, KEY_BOOKMARKS}, {0xAC, KEY_HOMEPAGE},
        {0xAD, KEY_MUTE}, {0xAE, KEY_VOLUMEDOWN}, {0xAF, KEY_VOLUMEUP},
        {0xB0, KEY_NEXTSONG}, {0xB1, KEY_PREVIOUSSONG}, {0xB2, KEY_STOPCD},
        {0xB3, KEY_PLAYPAUSE}, {0xB4, KEY_MAIL}, {0xB7, KEY_CALC},
        // Punctuation, where a 106/109 keyboard has it: ":*" ";+" ",<" "-="
        // ".>" "/?" "@`" "[{" yen "]}" "^~", then the ISO key beside left
        // Shift (which that keyboard lacks) and "\_".
        {0xBA, KEY_APOSTROPHE}, {0xBB, KEY_SEMICOLON}, {0xBC, KEY_COMMA},
        {0xBD, KEY_MINUS}, {0xBE, KEY_DOT}, {0xBF, KEY_SLASH}, {0xC0, KEY_LEFTBRACE},
        {0xDB, KEY_RIGHTBRACE}, {0xDC, KEY_YEN}, {0xDD, KEY_BACKSLASH},
        {0xDE, KEY_EQUAL}, {0xE1, KEY_102ND}, {0xE2, KEY_RO},
        // The keys of the 106/109 keyboard's own codes: Eisu (Caps), the
        // Katakana/Hiragana key, and Hankaku/Zenkaku twice, which the US
        // keyboard has as "`~".
        {0xF0, KEY_CAPSLOCK}, {0xF2, KEY_KATAKANAHIRAGANA}, {0xF3, KEY_GRAVE},
        {0xF4, KEY_GRAVE},
    };
    // Rows may stand in any order, since each is stored at its own Vk; of two rows with the same
    // Vk the later would win. Several Vks may share a key, as 0x10 and 0xA0 share KEY_LEFTSHIFT.
    for (const auto& E : Keys) T[E.Vk] = E.Key;
    return T;
}

const TVkTable& VkTable() {
    static const TVkTable T = MakeVkTable();
    return T;
}

// Vk is indexed by evdev code and holds 0..255 or -1, hence the signed 16-bit element. InUse has
// meaning only in its first Count entries; 256 places suffice because each virtual-key code adds
// at most one.
struct TReverse {
    std::array<int16_t, KEY_MAX + 1> Vk;
    std::array<int, 256> InUse;
    int Count = 0;
};

const TReverse& Reverse() {
    static const TReverse R = [] {
        TReverse R;
        R.Vk.fill(-1);
        const TVkTable& T = VkTable();
        for (int Vk = 0; Vk < 256; ++Vk) {
            const int Key = T[Vk];
            // Going upward and keeping the first hit settles shared keys: KEY_LEFTSHIFT is met at
            // 0x10 and stays there when 0xA0 comes, while KEY_RIGHTSHIFT gets 0xA1. The same test
            // keeps a key from entering InUse twice.
            if (Key == 0 || R.Vk[Key] >= 0) continue;
            R.Vk[Key] = static_cast<int16_t>(Vk);
            R.InUse[R.Count++] = Key;
        }
        // Keys were gathered in virtual-key order; the sort stops at Count because the entries
        // beyond it were never set.
        std::sort(R.InUse.begin(), R.InUse.begin() + R.Count);
        return R;
    }();
    return R;
}

}  // namespace

int EvdevKeyOfVk(int32_t VirtualKey) noexcept {
    // Checked while still signed: a negative code cast to size_t would index far outside the
    // table.
    if (VirtualKey < 0 || VirtualKey > 255) return 0;
    return VkTable()[static_cast<size_t>(VirtualKey)];
}

int32_t VkOfEvdevKey(int EvdevKey) noexcept {
    // 0 is refused here because the forward table uses it for "no key"; KEY_MAX itself is still a
    // valid index, the array having KEY_MAX + 1 elements.
    if (EvdevKey <= 0 || EvdevKey > KEY_MAX) return -1;
    return Reverse().Vk[static_cast<size_t>(EvdevKey)];
}

// The pointer leads into the static reverse table, so it stays valid between calls and the caller
// must not free it.
const int* EvdevKeysInUse(int& Count) noexcept {
    Count = Reverse().Count;
    return Reverse().InUse.data();
}

uint32_t ImeKeysymOfVk(uint8_t VirtualKey) noexcept {
    switch (VirtualKey) {
    // Codes that the table sends to different keys can share a symbol: 0x19 is KEY_ZENKAKUHANKAKU
    // there and 0xF3 is KEY_GRAVE, yet both give Zenkaku_Hankaku.
    case 0x19: case 0xF3: case 0xF4: return XKB_KEY_Zenkaku_Hankaku;
    case 0x15: case 0xF2: return XKB_KEY_Hiragana_Katakana;
    case 0x1C: return XKB_KEY_Henkan;
    case 0x1D: return XKB_KEY_Muhenkan;
    default: return 0;
    }
}

}  // namespace kivrel
