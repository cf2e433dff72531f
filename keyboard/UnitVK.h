// Windows virtual-key codes the program uses by number. Declarations only.
#pragma once

#include <cstdint>

namespace kivrel {

// The Windows headers define the same names as macros of the same values.
// Each is declared here with the macro set aside for the declaration, so
// this header may come before or after <windows.h> and the name means the
// same number either way.
#pragma push_macro("VK_BACK")
#undef VK_BACK
constexpr int32_t VK_BACK = 0x08;
#pragma pop_macro("VK_BACK")
#pragma push_macro("VK_TAB")
#undef VK_TAB
constexpr int32_t VK_TAB = 0x09;
#pragma pop_macro("VK_TAB")
#pragma push_macro("VK_RETURN")
#undef VK_RETURN
constexpr int32_t VK_RETURN = 0x0D;
#pragma pop_macro("VK_RETURN")
#pragma push_macro("VK_SHIFT")
#undef VK_SHIFT
constexpr int32_t VK_SHIFT = 0x10;
#pragma pop_macro("VK_SHIFT")
#pragma push_macro("VK_CONTROL")
#undef VK_CONTROL
constexpr int32_t VK_CONTROL = 0x11;
#pragma pop_macro("VK_CONTROL")
#pragma push_macro("VK_MENU")
#undef VK_MENU
constexpr int32_t VK_MENU = 0x12;
#pragma pop_macro("VK_MENU")
#pragma push_macro("VK_KANA")
#undef VK_KANA
constexpr int32_t VK_KANA = 0x15;
#pragma pop_macro("VK_KANA")
#pragma push_macro("VK_KANJI")
#undef VK_KANJI
constexpr int32_t VK_KANJI = 0x19;
#pragma pop_macro("VK_KANJI")
#pragma push_macro("VK_ESCAPE")
#undef VK_ESCAPE
constexpr int32_t VK_ESCAPE = 0x1B;
#pragma pop_macro("VK_ESCAPE")
#pragma push_macro("VK_SPACE")
#undef VK_SPACE
constexpr int32_t VK_SPACE = 0x20;
#pragma pop_macro("VK_SPACE")
#pragma push_macro("VK_PRIOR")
#undef VK_PRIOR
constexpr int32_t VK_PRIOR = 0x21;
#pragma pop_macro("VK_PRIOR")
#pragma push_macro("VK_NEXT")
#undef VK_NEXT
constexpr int32_t VK_NEXT = 0x22;
#pragma pop_macro("VK_NEXT")
#pragma push_macro("VK_END")
#undef VK_END
constexpr int32_t VK_END = 0x23;
#pragma pop_macro("VK_END")
#pragma push_macro("VK_HOME")
#undef VK_HOME
constexpr int32_t VK_HOME = 0x24;
#pragma pop_macro("VK_HOME")
#pragma push_macro("VK_LEFT")
#undef VK_LEFT
constexpr int32_t VK_LEFT = 0x25;
#pragma pop_macro("VK_LEFT")
#pragma push_macro("VK_UP")
#undef VK_UP
constexpr int32_t VK_UP = 0x26;
#pragma pop_macro("VK_UP")
#pragma push_macro("VK_RIGHT")
#undef VK_RIGHT
constexpr int32_t VK_RIGHT = 0x27;
#pragma pop_macro("VK_RIGHT")
#pragma push_macro("VK_DOWN")
#undef VK_DOWN
constexpr int32_t VK_DOWN = 0x28;
#pragma pop_macro("VK_DOWN")
#pragma push_macro("VK_INSERT")
#undef VK_INSERT
constexpr int32_t VK_INSERT = 0x2D;
#pragma pop_macro("VK_INSERT")
#pragma push_macro("VK_DELETE")
#undef VK_DELETE
constexpr int32_t VK_DELETE = 0x2E;
#pragma pop_macro("VK_DELETE")

// The flag of a key release in a key event.
#pragma push_macro("KEYEVENTF_KEYUP")
#undef KEYEVENTF_KEYUP
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
#pragma pop_macro("KEYEVENTF_KEYUP")

}  // namespace kivrel
