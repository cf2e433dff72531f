// Joystick messages and their decoding: pure functions of one message.
#pragma once

#include <cstdint>

#include "base/Direction.h"
#include "ui/forms/FormTypes.h"

namespace kivrel {

// The Windows headers define the same names as macros of the same values.
// Each is declared here with the macro set aside for the declaration, so
// this header may come before or after <windows.h> and the name means the
// same number either way.
#pragma push_macro("MM_JOY1MOVE")
#undef MM_JOY1MOVE
constexpr uint32_t MM_JOY1MOVE = 0x3A0;
#pragma pop_macro("MM_JOY1MOVE")
#pragma push_macro("MM_JOY1BUTTONDOWN")
#undef MM_JOY1BUTTONDOWN
constexpr uint32_t MM_JOY1BUTTONDOWN = 0x3B5;
#pragma pop_macro("MM_JOY1BUTTONDOWN")
#pragma push_macro("JOY_BUTTON1")
#undef JOY_BUTTON1
constexpr uint32_t JOY_BUTTON1 = 0x1;
#pragma pop_macro("JOY_BUTTON1")
#pragma push_macro("JOY_BUTTON2")
#undef JOY_BUTTON2
constexpr uint32_t JOY_BUTTON2 = 0x2;
#pragma pop_macro("JOY_BUTTON2")
#pragma push_macro("JOY_BUTTON3")
#undef JOY_BUTTON3
constexpr uint32_t JOY_BUTTON3 = 0x4;
#pragma pop_macro("JOY_BUTTON3")
#pragma push_macro("JOY_BUTTON4")
#undef JOY_BUTTON4
constexpr uint32_t JOY_BUTTON4 = 0x8;
#pragma pop_macro("JOY_BUTTON4")
#pragma push_macro("JOYSTICKID1")
#undef JOYSTICKID1
constexpr uint32_t JOYSTICKID1 = 0;
#pragma pop_macro("JOYSTICKID1")
constexpr uint32_t JoyCapturePeriod = 30;  // ms

// X: lParam bits 0-15, Y: bits 16-31 (0..65535, small is left / up);
// ButtonN: wParam bit N-1. Every result is written.
void DecodeJoyMessage(const TMessage& Message, int32_t& X, int32_t& Y, bool& Button1,
                      bool& Button2, bool& Button3, bool& Button4) noexcept;

// The direction of the stick position a message carries: each axis in
// three bands (below 0x4444, below 0xBBBB, the rest), -1 for the centre.
TDirection JoyDirection(const TMessage& Message) noexcept;

// The lParam a driver posts for position (X, Y).
constexpr intptr_t JoyLParam(uint32_t X, uint32_t Y) noexcept {
    return static_cast<intptr_t>(static_cast<int32_t>((X & 0xFFFF) | ((Y & 0xFFFF) << 16)));
}

}  // namespace kivrel
