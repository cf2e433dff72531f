// The Windows program's backend, assembled from: the windows
// (Win32Windows.h), the winmm joystick (Win32Joystick.h), the foreground
// watch (ForegroundTracker.h), file reading (Win32Files.h), the keyboard
// (Win32Keyboard.h) and the user's settings (Win32Settings.h).
//
// This header leaves <windows.h> out.
#pragma once

#include "platform/win32/ForegroundTracker.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32Joystick.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Settings.h"
#include "platform/win32/Win32Windows.h"
#include "ui/forms/FormBackend.h"

namespace kivrel {

class TWin32Backend {
public:
    // As TWin32Windows.
    explicit TWin32Backend(void* Instance = nullptr, int ShowCommand = 1)
        : Windows(Instance, ShowCommand) {
        Windows.SetForeground(&Foreground);
        Windows.SetJoystick(&Joystick);
    }
    TWin32Backend(const TWin32Backend&) = delete;
    TWin32Backend& operator=(const TWin32Backend&) = delete;

    TWin32Windows Windows;
    TWinmmJoystick Joystick;
    TWin32Foreground Foreground;
    TWin32FileReader Files;
    TWin32Keyboard Keyboard;
    TWin32SettingsStore Settings;

    TFormBackend Parts() noexcept {
        return {Windows, Joystick, Foreground, Files, Keyboard, &Settings};
    }
};

}  // namespace kivrel
