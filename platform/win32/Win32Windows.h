// The form framework's window system on Win32: native windows through the
// wide API, GDI text and painting, the modal error box and the message
// loop; the windows' labels for screen readers through Win32Accessible.h.
//
// This header leaves <windows.h> out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/win32/Win32Accessible.h"
#include "ui/forms/WindowSystem.h"

namespace kivrel {

class TWin32Foreground;
class TWinmmJoystick;

// The name of the window class every form window has.
extern const wchar_t* const FormWindowClass;

// The windows, text, screen, loop and error box.
class TWin32Windows : public TWindowSystem {
public:
    // Instance: the module whose resources hold MAINICON (null: the
    // executable). ShowCommand: WinMain's show command, used when the
    // start-up info names none.
    explicit TWin32Windows(void* Instance = nullptr, int ShowCommand = 1);
    ~TWin32Windows() override;
    TWin32Windows(const TWin32Windows&) = delete;
    TWin32Windows& operator=(const TWin32Windows&) = delete;

    // Every window but the main one is owned by the main window once that
    // exists: the program has one taskbar button, the main window's, and
    // the owned windows stay above it.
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
    // SetWindowPos to HWND_TOPMOST or HWND_NOTOPMOST, without activating.
    void SetStayOnTop(THandle Window, bool StayOnTop) override;
    void SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) override;
    // Besides the framework's rules: WM_GETOBJECT for the client area
    // answers with the labels' accessible object, and each paint announces
    // what changed among them (Win32Accessible.h).
    void DefaultHandler(THandle Window, TMessage& Message) override;

    TTextMetrics TextMetrics(const TFontData& Font) override;
    int32_t TextWidth(const TFontData& Font, std::string_view Text) override;

    TSize ScreenSize() override;
    int32_t ScreenPixelsPerInch() override;

    // The box is owned by the main window (without one, as at a start-up
    // failure, by none), asks for the foreground while another program has
    // it and stays on top of it, and disables every window of the program
    // until it is closed; then each is enabled again.
    void ShowErrorBox(std::string_view Title, std::string_view Text) override;
    TShowState StartupShowState() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void SetApplicationTitle(std::string_view Title) override;

    // The GDI font for Font, made once and kept while the backend lives
    // (an HFONT).
    void* FontHandle(const TFontData& Font);
    const std::string& ApplicationTitle() const noexcept { return FTitle; }
    // The foreground watch sampled at each joystick message, when the user
    // is at work in the window in front (not owned; null: none).
    void SetForeground(TWin32Foreground* Foreground) noexcept { FForeground = Foreground; }
    // Samples that watch (TWin32Foreground::Sample), if there is one.
    void SampleForeground();
    // The joystick source whose capture posts to these windows (not owned;
    // null: none): each joystick message passes its AdjustMessage first.
    void SetJoystick(TWinmmJoystick* Joystick) noexcept { FJoystick = Joystick; }
    // That adjustment; false: the message is dropped.
    bool AdjustJoystick(THandle Window, TMessage& Message);

    struct TWindowRecord;

private:
    // The main window (an HWND) while it exists; null otherwise.
    void* MainWindow() const;
    void Paint(TWindowRecord& Record);

    TComApartment FApartment;  // before the windows, after them gone
    void* FInstance;
    int FShowCommand;
    bool FQuit = false;
    std::string FTitle;
    std::map<THandle, std::unique_ptr<TWindowRecord>> FWindows;
    THandle FMainWindow = 0;  // the window made with TWindowSpec::MainWindow
    using TFontKey = std::tuple<std::string, int32_t, uint8_t, uint8_t>;
    struct TFontCache;  // the fonts FontHandle made, owned
    std::unique_ptr<TFontCache> FFonts;
    TWin32Foreground* FForeground = nullptr;
    TWinmmJoystick* FJoystick = nullptr;
};

}  // namespace kivrel
