// A backend without a display, for tests and tools, assembled from parts
// like the others: windows that keep a record of themselves and of every
// call that reaches the system, measure text by a fixed rule and run a
// message queue that the test pumps; a joystick, a foreground and files
// the test drives; the recording keyboard.
//
// Text measurement: a character of Height h (the font's character height)
// is Cell = (h + 1) / 2 pixels wide when single-byte and 2 * Cell when
// double-byte; a line is h high; the average character width is Cell.
// Styles and face names do not change a width.
//
// Window frame: the client area is the outer bounds less FrameWidth on
// each side, TitleHeight above and, with a menu bar, MenuHeight more.
// A window created with DefaultPosition lands at DefaultPlace.
//
// Files: ReadFileDenyWrite answers from Contents (keyed by the path as the
// program spells it); a path in WriteLocked, or found nowhere, throws
// EFOpenError. With Directory set, a path not in Contents is read from disk
// below Directory ("\" read as "/").
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RecordingKeyboard.h"
#include "ui/forms/FormBackend.h"

namespace kivrel {

// One drawing call a paint made.
struct THeadlessDrawOp {
    enum class TKind { Fill, Text } Kind = TKind::Fill;
    TRect Rect;  // Fill: the filled rectangle; Text: the clip
    TColor Color = 0;  // Fill only
    int32_t X = 0;     // Text only: the top-left of the line's cell
    int32_t Y = 0;
    std::string Text;
    TFontData Font;
};

struct THeadlessWindow {
    THandle Handle = 0;
    TWindowSpec Spec;  // as created
    std::string Caption;
    TRect Bounds;
    bool Visible = false;
    TShowState State = TShowState::Normal;
    bool Destroyed = false;
    int32_t FrontCount = 0;  // BringToFront calls
    bool StayOnTop = false;  // as TWindowSpec gave it, then SetStayOnTop
    std::map<uint32_t, bool> Checked;  // SetMenuItemChecked, by command id
    std::vector<TRect> Invalidated;
    std::vector<THeadlessDrawOp> LastPaint;  // of the last WM_PAINT handled
    TNativeWindowSink* Sink = nullptr;
};

struct THeadlessJoyCapture {
    THandle Window = 0;
    uint32_t JoyId = 0;
    uint32_t PeriodMs = 0;
    bool Changed = false;
};

// The windows, text, screen, loop and error box; the joystick's messages
// are queued like any other.
class THeadlessWindows : public TWindowSystem, public TJoystickDelivery {
public:
    static constexpr int32_t FrameWidth = 4;
    static constexpr int32_t TitleHeight = 23;
    static constexpr int32_t MenuHeight = 19;
    static constexpr TPoint DefaultPlace{26, 26};

    // ---- Settings (change before use) ----
    TSize Screen{1024, 768};
    int32_t PixelsPerInch = 96;
    TShowState StartupState = TShowState::Normal;
    // Runs while an error box is open, as the box's own loop would (it may
    // post and pump messages). The box closes when it returns.
    std::function<void(std::string_view Title, std::string_view Text)> OnErrorBox;
    // Runs each time RunMessageLoop finds the queue empty; when the queue is
    // still empty afterwards and nobody quit, the loop returns (LoopRanDry)
    // instead of waiting for ever.
    std::function<void()> OnIdle;

    // ---- Records ----
    struct TErrorBox {
        std::string Title;
        std::string Text;
    };
    std::vector<TErrorBox> ErrorBoxes;
    // Every message that reached DefaultHandler, with its window.
    std::vector<std::pair<THandle, TMessage>> DefaultHandled;
    bool LoopRanDry = false;
    std::string ApplicationTitle;

    // The window of Handle (destroyed ones included); nullptr when unknown.
    const THeadlessWindow* Window(THandle Handle) const;
    // Whether Handle is a window made here and not destroyed.
    bool IsLive(THandle Handle) const;
    // Handles of every window made, in order of creation.
    std::vector<THandle> Handles() const;
    // The live window with that caption; 0 when none.
    THandle FindWindow(std::string_view Caption) const;

    // ---- Driving ----
    void PostMessage(THandle Window, const TMessage& Message);
    // Dispatches Message to Window's sink now; false for an unknown window.
    bool SendMessage(THandle Window, TMessage& Message);
    // Dispatches queued messages until the queue is empty; returns how many.
    size_t ProcessMessages();
    // The user's acts on a window: closing it (WM_CLOSE), picking the menu
    // item with that caption path ({"Help", "About"}; WM_COMMAND), moving it.
    // False when the window or the item is unknown.
    bool UserClose(THandle Window);
    bool UserPickMenu(THandle Window, const std::vector<std::string>& Path);
    bool UserMove(THandle Window, int32_t Left, int32_t Top);
    // Paints the window's client area now and returns what was drawn.
    std::vector<THeadlessDrawOp> Paint(THandle Window);

    // ---- TWindowSystem ----
    THandle CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) override;
    void DestroyNativeWindow(THandle Window) override;
    void ShowWindow(THandle Window, TShowState State) override;
    void HideWindow(THandle Window) override;
    bool IsWindowVisible(THandle Window) override;
    bool IsOwnWindow(THandle Window) override;
    void BringToFront(THandle Window) override;
    TRect WindowBounds(THandle Window) override;
    void SetWindowBounds(THandle Window, const TRect& Bounds) override;
    TSize ClientSize(THandle Window) override;
    void SetCaption(THandle Window, std::string_view Caption) override;
    void Invalidate(THandle Window, const TRect& Rect) override;
    void SetStayOnTop(THandle Window, bool StayOnTop) override;
    void SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) override;
    void DefaultHandler(THandle Window, TMessage& Message) override;
    TTextMetrics TextMetrics(const TFontData& Font) override;
    int32_t TextWidth(const TFontData& Font, std::string_view Text) override;
    TSize ScreenSize() override { return Screen; }
    int32_t ScreenPixelsPerInch() override { return PixelsPerInch; }
    void ShowErrorBox(std::string_view Title, std::string_view Text) override;
    TShowState StartupShowState() override { return StartupState; }
    void RunMessageLoop() override;
    void QuitMessageLoop() override { FQuit = true; }
    void SetApplicationTitle(std::string_view Title) override { ApplicationTitle = Title; }

    // ---- TJoystickDelivery: queued, as the system queues them ----
    bool AcceptsJoystick(THandle Window) override { return IsLive(Window); }
    void DeliverJoystick(THandle Window, const TMessage& Message) override {
        PostMessage(Window, Message);
    }

private:
    THeadlessWindow* Live(THandle Handle);

    std::map<THandle, THeadlessWindow> FWindows;
    THandle FNextHandle = 0x1000;
    std::deque<std::pair<THandle, TMessage>> FQueue;
    bool FQuit = false;
};

// The joystick: records every capture and release; while captured, the
// test's moves and presses go to the capturing window.
class THeadlessJoystick : public TJoystickSource {
public:
    explicit THeadlessJoystick(TJoystickDelivery& Delivery) : FDelivery(Delivery) {}

    uint32_t CaptureResult = 0;  // what JoySetCapture answers
    // Runs inside JoyReleaseCapture, before it records the release.
    std::function<void(uint32_t JoyId)> OnRelease;

    std::vector<THeadlessJoyCapture> Captures;  // every JoySetCapture
    std::vector<uint32_t> Releases;             // every JoyReleaseCapture
    // The capture in force, if any.
    const std::optional<THeadlessJoyCapture>& Capture() const noexcept { return FCapture; }

    // As the joystick driver does while captured: a move or a button press
    // for the capturing window, delivered (queued). False (nothing queued)
    // without a capture.
    bool Move(uint32_t X, uint32_t Y, uint32_t ButtonsHeld = 0);
    bool ButtonDown(uint32_t ButtonsHeld, uint32_t X = 32768, uint32_t Y = 32768);

    // A capture reports the pad open when it answers 0; PlugPad reports it
    // coming (true) or going (false) later, as a driver's hot-plug does.
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;
    void PlugPad(bool Open) { ReportPad(Open); }

private:
    TJoystickDelivery& FDelivery;
    std::optional<THeadlessJoyCapture> FCapture;
};

// Other programs' windows: records every foreground request; the test
// makes one active.
class THeadlessForeground : public TForegroundSystem {
public:
    explicit THeadlessForeground(const THeadlessWindows& Windows) : FWindows(Windows) {}

    std::vector<THandle> Requests;  // every SetForegroundWindow
    // Another program's window becoming active (the foreground watcher);
    // nothing for a live window of ours.
    void ActivateForeignWindow(THandle Window);

    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;

private:
    const THeadlessWindows& FWindows;
    std::function<void(THandle)> FWatcher;
};

// Files from memory or from a folder (see the top of this header).
class THeadlessFiles : public TFileReader {
public:
    std::map<std::string, std::string> Contents;
    std::set<std::string> WriteLocked;
    std::optional<std::filesystem::path> Directory;
    std::vector<std::string> Read;  // every ReadFileDenyWrite path

    std::string ReadFileDenyWrite(std::string_view Path) override;
    // "C:\Kivrel\" and Path, a leading ".\" left out.
    std::string FullPath(std::string_view Path) override;
};

// The settings file in memory: Text is what Load answers, what Save wrote.
class THeadlessSettings : public TSettingsStore {
public:
    std::string Text;
    bool Writable = true;  // false: Save fails and keeps nothing
    int Saves = 0;         // Save calls that succeeded

    std::string Load() override { return Text; }
    bool Save(std::string_view NewText) override;
};

// The assembly.
class THeadlessBackend {
public:
    THeadlessBackend();
    THeadlessBackend(const THeadlessBackend&) = delete;
    THeadlessBackend& operator=(const THeadlessBackend&) = delete;

    THeadlessWindows Windows;
    THeadlessJoystick Joystick{Windows};
    THeadlessForeground Foreground{Windows};
    THeadlessFiles Files;
    THeadlessSettings Settings;
    // The keyboard the backend hands out: Keys unless replaced.
    TRecordingKeyboard Keys;
    void SetKeyboard(TKeyboardSystem& Keyboard) noexcept { FKeyboard = &Keyboard; }

    TFormBackend Parts() noexcept { return {Windows, Joystick, Foreground, Files, *FKeyboard, &Settings};
    }

private:
    TKeyboardSystem* FKeyboard;
};

}  // namespace kivrel
