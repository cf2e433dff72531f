// The form framework on Win32: native windows through the wide API, GDI
// text and painting, the windows' labels for screen readers (Microsoft
// Active Accessibility, Win32Accessible.h), the modal error box, the message
// loop, file reading, the winmm joystick and the foreground watch.
//
// This header leaves <windows.h> out, so that the framework's names are
// declared before the system's macros; sources include it last.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "FormBackend.h"
#include "Win32Accessible.h"
#include "Win32Keyboard.h"

namespace kivrel {

class TForegroundTracker;

// The name of the window class every form window has.
extern const wchar_t* const FormWindowClass;

// Reads up to Size bytes of the open file File (a HANDLE) into Buffer and
// sets Read to their number: false when the system reports a failure, true
// with Read 0 at the end of the file.
using TReadFilePiece =
    std::function<bool(void* File, void* Buffer, uint32_t Size, uint32_t& Read)>;
// The system's ReadFile as a TReadFilePiece.
bool SystemReadFilePiece(void* File, void* Buffer, uint32_t Size, uint32_t& Read);

class TWin32Backend : public TFormBackend {
public:
    // Instance: the module whose resources hold MAINICON (null: the
    // executable). ShowCommand: WinMain's show command, used when the
    // start-up info names none.
    explicit TWin32Backend(void* Instance = nullptr, int ShowCommand = 1);
    ~TWin32Backend() override;
    TWin32Backend(const TWin32Backend&) = delete;
    TWin32Backend& operator=(const TWin32Backend&) = delete;

    // Every window but the main one is owned by the main window once that
    // exists: the program has one taskbar button, the main window's, and
    // the owned windows stay above it.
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

    // A read that fails midway throws EFOpenError(Path), as a file that
    // cannot be opened does: a shortened text is never taken for the file.
    std::string ReadFileDenyWrite(std::string_view Path) override;
    // The seam under ReadFileDenyWrite: each piece of a file is read through
    // Read (SystemReadFilePiece until this is called).
    void SetReadFilePiece(TReadFilePiece Read) { FReadFilePiece = std::move(Read); }

    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;

    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;

    TKeyboardSystem& Keyboard() override { return FKeyboard; }

    // The GDI font for Font, made once and kept while the backend lives
    // (an HFONT).
    void* FontHandle(const TFontData& Font);
    const std::string& ApplicationTitle() const noexcept { return FTitle; }
    // While the foreground is watched: reports the window in front now if
    // it is another program's (see TForegroundTracker::Sample).
    void SampleForeground();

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
    TWin32Keyboard FKeyboard;
    std::map<THandle, std::unique_ptr<TWindowRecord>> FWindows;
    THandle FMainWindow = 0;  // the window made with TWindowSpec::MainWindow
    using TFontKey = std::tuple<std::string, int32_t, uint8_t, uint8_t>;
    struct TFontCache;  // the fonts FontHandle made, owned
    std::unique_ptr<TFontCache> FFonts;
    std::unique_ptr<TForegroundTracker> FTracker;
    TReadFilePiece FReadFilePiece = SystemReadFilePiece;
};

}  // namespace kivrel
