// Windows virtual-key codes and the physical keys they stand for.
//
// One positional table gives, for every virtual-key code, the Linux input
// (evdev) key code of the key that a Japanese 106/109 keyboard sends for
// it; the punctuation codes (0xBA..0xE2) are those of that keyboard. The
// X server numbers the same keys evdev code + 8.
#pragma once

#include <cstdint>

namespace kivrel {

constexpr int EvdevToXKeycode = 8;

// The evdev key code of VirtualKey; 0 when no key stands for it (also for
// codes outside 0..255).
int EvdevKeyOfVk(int32_t VirtualKey) noexcept;

// The reverse: the first virtual-key code in ascending order whose key is
// EvdevKey (so VK_SHIFT rather than VK_LSHIFT); -1 when there is none.
int32_t VkOfEvdevKey(int EvdevKey) noexcept;

// Every evdev key code the table uses, each once, ascending; Count set to
// how many.
const int* EvdevKeysInUse(int& Count) noexcept;

// The symbol an IME virtual key stands for, whichever key of the keymap
// carries it (the standard keymaps put these on other keys than the
// kernel's own): Zenkaku_Hankaku for the Kanji key and the 106/109
// keyboard's Hankaku/Zenkaku codes, Hiragana_Katakana, Henkan, Muhenkan;
// 0 for other keys.
uint32_t ImeKeysymOfVk(uint8_t VirtualKey) noexcept;

}  // namespace kivrel
