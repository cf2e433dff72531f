// The Linux program's backend: the Qt windows (platform/qt/QtWindows.h),
// joystick 1 through SDL2, the active window from the X window manager
// (X11Foreground.h), POSIX files and settings, and the keyboard chosen at
// start: XTest on X11, uinput on Wayland or without X (LinuxBackend.cpp
// says why). With neither, HasKeyboard() is false, KeyboardProblem() says
// why and the lookup answers from a built-in layout.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "platform/linux/X11Foreground.h"
#include "platform/qt/PosixFileReader.h"
#include "platform/qt/PosixSettingsStore.h"
#include "platform/qt/QtWindows.h"
#include "platform/qt/SdlJoystickSource.h"
#include "ui/forms/FormBackend.h"

class QSocketNotifier;

namespace kivrel {

class TXTestKeyboard;
class TUinputKeyboard;

class TLinuxBackend : public QObject {
    Q_OBJECT
public:
    // Needs the QApplication to exist.
    TLinuxBackend();
    ~TLinuxBackend() override;

    TQtWindows Windows;
    TSdlJoystickSource Joystick{Windows};
    TX11Foreground Foreground{Windows};
    TPosixFileReader Files;
    // The user's settings, at the path the environment gives when the
    // backend is made.
    TPosixSettingsStore Settings;

    bool HasKeyboard() const noexcept { return FHasKeyboard; }
    // Why there is no keyboard, code page 932; empty when there is one.
    const std::string& KeyboardProblem() const noexcept { return FKeyboardProblem; }
    // Releases every key Kivrel holds down (signals, exit).
    void ReleaseKeys() noexcept;
    // The keyboard for CharToKey and SendKey; lives as long as the backend.
    TKeyboardSystem& Keyboard();

    TFormBackend Parts() { return {Windows, Joystick, Foreground, Files, Keyboard(), &Settings}; }

private:
    std::unique_ptr<TXTestKeyboard> FXTest;
    QSocketNotifier* FKeymapWatch = nullptr;  // the keyboard's keymap events (X or Wayland)
    QSocketNotifier* FGroupWatch = nullptr;   // sway's reports of the group
    std::unique_ptr<TUinputKeyboard> FUinput;
    std::unique_ptr<TKeyboardSystem> FNoKeyboard;
    bool FHasKeyboard = false;
    std::string FKeyboardProblem;
};

}  // namespace kivrel
