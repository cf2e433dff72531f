// The form framework's backend on Win32, assembled from: native windows
// through the wide API, GDI text and painting, the modal error box and the
// message loop (here), file reading (Win32Files.h), the winmm joystick
// (Win32Joystick.h), the foreground watch (ForegroundTracker.h) and the
// keyboard (Win32Keyboard.h).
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

#include "ForegroundTracker.h"
#include "FormBackend.h"
#include "Win32Files.h"
#include "Win32Joystick.h"
#include "Win32Keyboard.h"

namespace kivrel {

// One piece of text a paint drew, as the paint probe reports it.
struct TPaintedRun {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t Style = 0;  // TFontStyles bits
    std::string Text;   // code page 932
};

// The paint probe: a test driver in another process sends a window of this
// backend WM_COPYDATA with PaintProbeQuery (data: none) and wParam its own
// window; the backend answers with WM_COPYDATA PaintProbeReply to that
// window, carrying the runs of the last completed paint. It reveals only
// what is on the screen anyway, and changes nothing.
constexpr uintptr_t PaintProbeQuery = 0x4B565251;  // "KVRQ"
constexpr uintptr_t PaintProbeReply = 0x4B565250;  // "KVRP"

// Runs to and from the reply's bytes: per run X, Y, Width, Height as
// 32-bit little-endian, Style, a 16-bit text length, the text.
std::string EncodePaintedRuns(const std::vector<TPaintedRun>& Runs);
// False for bytes that are not such an encoding.
bool DecodePaintedRuns(std::string_view Bytes, std::vector<TPaintedRun>& Runs);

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
    void BringToFront(THandle Window) override;
    TRect WindowBounds(THandle Window) override;
    void SetWindowBounds(THandle Window, const TRect& Bounds) override;
    TSize ClientSize(THandle Window) override;
    void SetCaption(THandle Window, std::string_view Caption) override;
    void Invalidate(THandle Window, const TRect& Rect) override;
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
    // The runs the last completed paint of Window drew.
    const std::vector<TPaintedRun>& LastPaint(THandle Window) const;
    const std::string& ApplicationTitle() const noexcept { return FTitle; }
    // The foreground watch sampled at each joystick message, when the user
    // is at work in the window in front (not owned; null: none).
    void SetForeground(TWin32Foreground* Foreground) noexcept { FForeground = Foreground; }
    // Samples that watch (TWin32Foreground::Sample), if there is one.
    void SampleForeground();

    struct TWindowRecord;

private:
    // The main window (an HWND) while it exists; null otherwise.
    void* MainWindow() const;
    void Paint(TWindowRecord& Record);
    void AnswerPaintProbe(TWindowRecord& Record, THandle Asker);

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
};

// The assembly.
class TWin32Backend {
public:
    // As TWin32Windows.
    explicit TWin32Backend(void* Instance = nullptr, int ShowCommand = 1)
        : Windows(Instance, ShowCommand) {
        Windows.SetForeground(&Foreground);
    }
    TWin32Backend(const TWin32Backend&) = delete;
    TWin32Backend& operator=(const TWin32Backend&) = delete;

    TWin32Windows Windows;
    TWinmmJoystick Joystick;
    TWin32Foreground Foreground;
    TWin32FileReader Files;
    TWin32Keyboard Keyboard;

    TFormBackend Parts() noexcept { return {Windows, Joystick, Foreground, Files, Keyboard}; }
};

}  // namespace kivrel
