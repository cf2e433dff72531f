/*
 * Passes joystick capture and release straight to winmm, returning its result codes unchanged.
 */
#include "platform/win32/Win32Joystick.h"

#include <windows.h>
#include <mmsystem.h>

namespace kivrel {

uint32_t TWinmmJoystick::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                       bool Changed) {
    // With Changed true, moves within winmm's movement threshold post nothing; otherwise one comes
    // each PeriodMs.
    return ::joySetCapture(reinterpret_cast<HWND>(Window), JoyId, PeriodMs,
                           Changed ? TRUE : FALSE);
}

uint32_t TWinmmJoystick::JoyReleaseCapture(uint32_t JoyId) { return ::joyReleaseCapture(JoyId); }

}  // namespace kivrel
