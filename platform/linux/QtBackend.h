// The form framework's backend on a Linux desktop: Qt 6 Widgets windows,
// joystick 1 through SDL2, keystrokes through XTest on X11 or uinput
// without X, the active window from the X window manager.
//
// - Windows: a top-level QWidget with a menu bar at the top and a client
//   area below it that the framework paints. Outer bounds add the window
//   manager's frame once it is known (after the first show); before, the
//   frame counts as nothing.
// - Accessibility: the client area's labels are static texts of Qt's
//   accessibility, which screen readers reach over AT-SPI (QtAccessible.h).
// - Scaling: the framework is told 96 ppi and works in Qt's
//   device-independent pixels; Qt scales those on high-DPI screens.
// - Fonts: the layouts' Windows faces map to installed ones ("ＭＳ Ｐゴシック"
//   to Noto Sans CJK JP, "Terminal" to Noto Sans Mono CJK JP, "Times New
//   Roman" to Liberation Serif); others go to fontconfig by name. The CJK
//   faces are measured on their ideographic em box, as Windows measures
//   its Japanese faces, so a line is as high as the character height.
// - Joystick: while captured, the pad is read on the GUI thread and what it
//   reports is posted to the window's sink; posts still queued at the
//   release are dropped. A precise timer reads it every period while it
//   reports input; after a period without any, the timer stops and the
//   pad's device node wakes the next reading (at once, then every period
//   again). A pad without a readable node is read every period. Without a
//   pad the capture answers 167 (unplugged) but stands: the timer looks for
//   one every 500 ms, and a pad plugged in later is used.
// - Keyboard: XTest when an X display is reachable (following its keymap
//   as it changes), else uinput; on a Wayland session (Qt on its wayland
//   platform) uinput first, since XTest would reach only the X programs
//   there. With neither, HasKeyboard() is false and KeyboardProblem() says
//   why (the lookup then answers from a built-in layout and key events go
//   nowhere).
// - Error boxes: owned by Kivrel's active window, else by its main window
//   once that is shown; closing one never ends the program (only the
//   framework does, through QuitMessageLoop).
// - Other windows: the active one is the window manager's
//   (_NET_ACTIVE_WINDOW), or the one holding the input focus without one;
//   X is asked again only when it tells of a change (a PropertyNotify on
//   the root window, a focus change), never on a timer.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "FormBackend.h"

class QSocketNotifier;
class QTimer;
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
class TSdlJoystick;
class TX11Desktop;
class TXTestKeyboard;
class TUinputKeyboard;

class TQtBackend : public QObject, public TFormBackend {
    Q_OBJECT
public:
    // Needs the QApplication to exist. With Keyboard (not owned) the
    // keystrokes go there instead of to the system.
    explicit TQtBackend(TKeyboardSystem* Keyboard = nullptr);
    ~TQtBackend() override;

    bool HasKeyboard() const noexcept { return FHasKeyboard; }
    // Why there is no keyboard, code page 932; empty when there is one.
    const std::string& KeyboardProblem() const noexcept { return FKeyboardProblem; }
    // Releases every key Kivrel holds down (signals, exit).
    void ReleaseKeys() noexcept;
    // Whether joystick 1 is captured, and how many times the pad has been
    // read since start (for tests that wait for the next reading).
    bool JoystickCaptured() const noexcept { return FJoyWindow != 0; }
    // The joystick timer's period now: the capture's while a pad is open,
    // a slow look for one being plugged in otherwise; 0 when not running
    // (released, or waiting for the pad's input).
    int JoystickPollInterval() const noexcept;
    // Whether the next reading waits for the pad's own input (its device
    // node becoming readable) instead of a timer.
    bool JoystickAwaitsInput() const noexcept;
    uint64_t JoystickPolls() const noexcept { return FJoyPolls; }
    // How many times the active window has been asked of X since start.
    uint64_t ForegroundQueries() const noexcept { return FForegroundQueries; }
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
    std::string ReadFileDenyWrite(std::string_view Path) override;
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;
    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;
    TKeyboardSystem& Keyboard() override;

private:
    TQtWindow* Find(THandle Window) const;
    void PollJoystick();
    void ScheduleJoystick(bool Input);
    void PollForeground();
    void DesktopEvents();
    bool IsOwnX11Window(uint64_t Window) const;

    std::map<THandle, QPointer<TQtWindow>> FWindows;
    THandle FMainWindow = 0;  // the first window made, while it lives
    std::map<std::tuple<std::string, int32_t, uint8_t>, TQtFont> FFonts;
    std::unique_ptr<TSdlJoystick> FJoystick;
    QTimer* FJoyTimer = nullptr;
    QSocketNotifier* FJoyNotifier = nullptr;  // on the pad's node, while still
    int FJoyPeriodMs = 30;  // while a pad is open
    THandle FJoyWindow = 0;
    uint64_t FJoyGeneration = 0;  // bumped at each capture and release
    uint64_t FJoyPolls = 0;

    std::unique_ptr<TX11Desktop> FDesktop;
    QSocketNotifier* FDesktopNotifier = nullptr;
    std::function<void(THandle)> FOnForeign;
    uint64_t FLastActive = 0;
    uint64_t FForegroundQueries = 0;

    std::unique_ptr<TXTestKeyboard> FXTest;
    QSocketNotifier* FKeymapWatch = nullptr;  // the XTest connection's keymap events
    std::unique_ptr<TUinputKeyboard> FUinput;
    std::unique_ptr<TKeyboardSystem> FNoKeyboard;
    TKeyboardSystem* FExternalKeyboard = nullptr;
    bool FHasKeyboard = false;
    std::string FKeyboardProblem;

    bool FQuit = false;
};

}  // namespace kivrel
