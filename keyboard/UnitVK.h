// Windows virtual-key codes the program uses by number. Declarations only.
#pragma once

#include <cstdint>

namespace kivrel {

// Also macros of <windows.h>, of the same values (base/WindowsNamesBegin.h).
#include "base/WindowsNamesBegin.h"
constexpr int32_t VK_BACK = 0x08;
constexpr int32_t VK_TAB = 0x09;
constexpr int32_t VK_RETURN = 0x0D;
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;
constexpr int32_t VK_KANA = 0x15;
constexpr int32_t VK_KANJI = 0x19;
constexpr int32_t VK_ESCAPE = 0x1B;
constexpr int32_t VK_SPACE = 0x20;
constexpr int32_t VK_PRIOR = 0x21;
constexpr int32_t VK_NEXT = 0x22;
constexpr int32_t VK_END = 0x23;
constexpr int32_t VK_HOME = 0x24;
constexpr int32_t VK_LEFT = 0x25;
constexpr int32_t VK_UP = 0x26;
constexpr int32_t VK_RIGHT = 0x27;
constexpr int32_t VK_DOWN = 0x28;
constexpr int32_t VK_INSERT = 0x2D;
constexpr int32_t VK_DELETE = 0x2E;
#include "base/WindowsNamesEnd.h"

// The flag of a key release in a key event.
#include "base/WindowsNamesBegin.h"
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
#include "base/WindowsNamesEnd.h"

}  // namespace kivrel
