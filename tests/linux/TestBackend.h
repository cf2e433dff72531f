// What TLinuxBackend assembles, with a keyboard of the test's own in place
// of XTest or uinput, and the joystick driver's clock recorded.
#pragma once

#include "platform/linux/X11Foreground.h"
#include "platform/qt/PosixFileReader.h"
#include "platform/qt/PosixSettingsStore.h"
#include "platform/qt/QtWindows.h"
#include "platform/qt/SdlJoystickSource.h"
#include "tests/linux/RecordingClock.h"
#include "ui/forms/FormBackend.h"

namespace kivrel::test {

struct TTestBackend {
    // Needs the QApplication to exist; Keys outlives the backend.
    explicit TTestBackend(TKeyboardSystem& Keys) : Keys(Keys) {}

    TQtWindows Windows;
    TRecordingClock Clock;
    TSdlJoystickSource Joystick{Windows, Clock};
    TX11Foreground Foreground{Windows};
    TPosixFileReader Files;
    TPosixSettingsStore Settings;
    TKeyboardSystem& Keys;

    TFormBackend Parts() { return {Windows, Joystick, Foreground, Files, Keys, &Settings}; }
};

}  // namespace kivrel::test
