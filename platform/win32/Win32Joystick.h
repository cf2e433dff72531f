// The joystick source of Windows: winmm's joystick capture. The system
// posts MM_JOY1MOVE and MM_JOY1BUTTONDOWN to the capturing window itself,
// so they reach its sink through the window procedure like any message.
#pragma once

#include "ui/forms/JoystickSource.h"

namespace kivrel {

class TWinmmJoystick : public TJoystickSource {
public:
    // joySetCapture and joyReleaseCapture, with their results; the pad is
    // reported open while a capture has succeeded.
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;
};

}  // namespace kivrel
