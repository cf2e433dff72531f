// The backend: everything a platform supplies to the form framework, one
// part per concern, each with its contract in its own header:
//   TWindowSystem      windows, text, screen, loop, error box (WindowSystem.h)
//   TJoystickSource    the joystick capture and its messages (JoystickSource.h)
//   TForegroundSystem  other programs' windows (ForegroundSystem.h)
//   TFileReader        reading whole files (FileReader.h)
//   TKeyboardSystem    the keyboard for CharToKey and SendKey (KeyboardSystem.h)
//   TSettingsStore     the user's settings file (SettingsStore.h), optional
// A platform assembles its backend from one implementation of each (Win32,
// Qt/SDL/X11, headless for tests) and hands the framework this table of
// them; each caller takes the part it needs.
//
// General rules
// - One GUI thread: every part is called, and calls back, on it only.
// - Every text crossing these interfaces is code page 932 (Shift-JIS)
//   bytes: captions, menu texts, font names, error texts, file paths. A
//   backend whose system speaks another encoding converts at its edge.
// - No call throws unless it says so.
#pragma once

#include "keyboard/KeyboardSystem.h"
#include "ui/forms/FileReader.h"
#include "ui/forms/ForegroundSystem.h"
#include "ui/forms/JoystickSource.h"
#include "ui/forms/SettingsStore.h"
#include "ui/forms/WindowSystem.h"

namespace kivrel {

// The parts of one backend; they live as long as the backend that
// assembled them.
struct TFormBackend {
    TWindowSystem& Windows;
    TJoystickSource& Joystick;
    TForegroundSystem& Foreground;
    TFileReader& Files;
    // The keyboard to install for CharToKey and SendKey while the program
    // runs.
    TKeyboardSystem& Keyboard;
    // The user's settings; null: none are read or kept.
    TSettingsStore* Settings = nullptr;
};

}  // namespace kivrel
