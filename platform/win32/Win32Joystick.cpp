#include "platform/win32/Win32Joystick.h"

#include <windows.h>
#include <mmsystem.h>

namespace kivrel {

uint32_t TWinmmJoystick::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                       bool Changed) {
    const uint32_t Result =
        ::joySetCapture(reinterpret_cast<HWND>(Window), JoyId, PeriodMs, Changed ? TRUE : FALSE);
    ReportPad(Result == JOYERR_NOERROR);
    return Result;
}

uint32_t TWinmmJoystick::JoyReleaseCapture(uint32_t JoyId) {
    ReportPad(false);
    return ::joyReleaseCapture(JoyId);
}

}  // namespace kivrel
