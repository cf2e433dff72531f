// Joystick messages and their decoding: pure functions of one message.
#pragma once

#include <cstdint>

#include "base/Direction.h"
#include "ui/forms/FormTypes.h"

namespace kivrel {

// Also macros of <windows.h>, of the same values (base/WindowsNamesBegin.h).
#include "base/WindowsNamesBegin.h"
constexpr uint32_t MM_JOY1MOVE = 0x3A0;
constexpr uint32_t MM_JOY1BUTTONDOWN = 0x3B5;
constexpr uint32_t JOY_BUTTON1 = 0x1;
constexpr uint32_t JOY_BUTTON2 = 0x2;
constexpr uint32_t JOY_BUTTON3 = 0x4;
constexpr uint32_t JOY_BUTTON4 = 0x8;
constexpr uint32_t JOYSTICKID1 = 0;
#include "base/WindowsNamesEnd.h"
constexpr uint32_t JoyCapturePeriod = 30;  // ms

// What a joystick message carries. X: lParam bits 0-15, Y: bits 16-31
// (0..65535, small is left / up); ButtonN: wParam bit N-1, held down.
struct TJoyState {
    int32_t X = 0;
    int32_t Y = 0;
    bool Button1 = false;
    bool Button2 = false;
    bool Button3 = false;
    bool Button4 = false;
};
TJoyState DecodeJoyMessage(const TMessage& Message) noexcept;

// The direction of the stick position a message carries: each axis in
// three bands (below 0x4444, below 0xBBBB, the rest), -1 for the centre.
TDirection JoyDirection(const TMessage& Message) noexcept;

// The lParam a driver posts for position (X, Y).
constexpr intptr_t JoyLParam(uint32_t X, uint32_t Y) noexcept {
    return static_cast<intptr_t>(static_cast<int32_t>((X & 0xFFFF) | ((Y & 0xFFFF) << 16)));
}

}  // namespace kivrel
