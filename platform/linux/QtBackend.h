// The form framework's backend on a Linux desktop, assembled from: Qt 6
// Widgets windows (here), joystick 1 through SDL2 (SdlJoystickSource.h),
// the active window from the X window manager (X11Foreground.h), files
// (PosixFileReader.h), the user's settings (PosixSettingsStore.h) and
// keystrokes through XTest on X11 or uinput without X.
//
// - Windows: a top-level QWidget with a menu bar at the top and a client
//   area below it that the framework paints. Outer bounds add the window
//   manager's frame once it is known (after the first show); before, the
//   frame counts as nothing.
// - Accessibility: the client area's labels are static texts of Qt's
//   accessibility, which screen readers reach over AT-SPI; each paint
//   announces what changed among them (QtAccessible.h).
// - Scaling: the framework is told 96 ppi and works in Qt's
//   device-independent pixels; Qt scales those on high-DPI screens.
// - Fonts: the layouts' Windows faces map to installed ones ("ＭＳ Ｐゴシック"
//   to Noto Sans CJK JP, "Terminal" to Noto Sans Mono CJK JP, "Times New
//   Roman" to Liberation Serif); others go to fontconfig by name. The CJK
//   faces are measured on their ideographic em box, as Windows measures
//   its Japanese faces, so a line is as high as the character height.
// - Joystick: the driver's messages are dispatched to the window's sink
//   as they are handed over (the driver has queued them).
// - Keyboard: XTest when an X display is reachable (following its keymap
//   as it changes), else uinput; on a Wayland session (WAYLAND_DISPLAY set,
//   Kivrel's windows Wayland or XWayland ones) uinput first, since XTest
//   would reach only the X programs there, typing on the keymap the
//   compositor gives its clients and following it as it changes. With neither, HasKeyboard() is false and KeyboardProblem() says
//   why (the lookup then answers from a built-in layout and key events go
//   nowhere).
// - Error boxes: owned by Kivrel's active window, else by its main window
//   once that is shown; closing one never ends the program (only the
//   framework does, through QuitMessageLoop).
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/linux/PosixFileReader.h"
#include "platform/linux/PosixSettingsStore.h"
#include "platform/linux/SdlJoystickSource.h"
#include "platform/linux/X11Foreground.h"
#include "ui/forms/FormBackend.h"

class QSocketNotifier;
class QWidget;

namespace kivrel {

class TQtWindow;

// A font as Qt draws it, with the metrics the framework is told.
struct TQtFont {
    QFont Font;
    int Ascent = 0;
    int Descent = 0;
    int AverageWidth = 0;
};
class TXTestKeyboard;
class TUinputKeyboard;

// The windows, text, screen, loop and error box, and where the joystick
// driver delivers.
class TQtWindows : public TWindowSystem, public TJoystickDelivery {
public:
    // Needs the QApplication to exist.
    TQtWindows();
    ~TQtWindows() override;
    TQtWindows(const TQtWindows&) = delete;
    TQtWindows& operator=(const TQtWindows&) = delete;

    // The Qt widget of a window made here; nullptr for another handle.
    QWidget* Widget(THandle Window) const;
    // The Qt font for Data, made once.
    const TQtFont& ResolveFont(const TFontData& Data);

    THandle CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) override;
    void DestroyNativeWindow(THandle Window) override;
    void ShowWindow(THandle Window, TShowState State) override;
    void HideWindow(THandle Window) override;
    bool IsWindowVisible(THandle Window) override;
    void BringToFront(THandle Window) override;
    TRect WindowBounds(THandle Window) override;
    void SetWindowBounds(THandle Window, const TRect& Bounds) override;
    TSize ClientSize(THandle Window) override;
    void SetCaption(THandle Window, std::string_view Caption) override;
    void Invalidate(THandle Window, const TRect& Rect) override;
    void SetStayOnTop(THandle Window, bool StayOnTop) override;
    void SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) override;
    // Nothing to do: the backend synthesises only the joystick messages.
    void DefaultHandler(THandle Window, TMessage& Message) override;
    TTextMetrics TextMetrics(const TFontData& Font) override;
    int32_t TextWidth(const TFontData& Font, std::string_view Text) override;
    TSize ScreenSize() override;
    int32_t ScreenPixelsPerInch() override;
    void ShowErrorBox(std::string_view Title, std::string_view Text) override;
    TShowState StartupShowState() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void SetApplicationTitle(std::string_view Title) override;

    // The joystick's messages, dispatched at once.
    bool AcceptsJoystick(THandle Window) override;
    void DeliverJoystick(THandle Window, const TMessage& Message) override;

private:
    TQtWindow* Find(THandle Window) const;

    std::map<THandle, QPointer<TQtWindow>> FWindows;
    THandle FMainWindow = 0;  // the first window made, while it lives
    std::map<std::tuple<std::string, int32_t, uint8_t>, TQtFont> FFonts;
    bool FQuit = false;
};

// The assembly: the windows above, the SDL joystick driver, the X
// foreground, the file reader and the keyboard chosen at start.
class TQtBackend : public QObject {
    Q_OBJECT
public:
    // Needs the QApplication to exist. With Keyboard (not owned) the
    // keystrokes go there instead of to the system.
    explicit TQtBackend(TKeyboardSystem* Keyboard = nullptr);
    ~TQtBackend() override;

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
    TKeyboardSystem* FExternalKeyboard = nullptr;
    bool FHasKeyboard = false;
    std::string FKeyboardProblem;
};

}  // namespace kivrel
