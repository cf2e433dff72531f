// The windows of the form framework: native top-level windows with a menu
// bar, their painting and messages, the screen, the message loop and the
// error box. The framework (TApplication, TForm, TLabel, ...) and the
// window logic are written once against this interface; each platform
// implements it once (Win32, Qt, headless for tests).
//
// - One GUI thread. The framework calls the window system, and the window
//   system calls back into the framework (TNativeWindowSink), on that
//   thread only.
// - Texts are code page 932 bytes, as everywhere in the backend
//   (FormBackend.h).
// - Lengths are pixels. Window bounds are outer (frame, title bar and menu
//   bar included) in screen coordinates; drawing is in client coordinates
//   (0, 0 is the top-left of the client area, below the menu bar).
// - The framework has already scaled every position, size and font height
//   it passes in for ScreenPixelsPerInch(); backends scale nothing.
// - The framework does the text layout itself (line breaks, tabs, "&"
//   mnemonics, alignment, clipping): backends only measure and draw plain
//   one-line runs of text (TextMetrics, TextWidth, TCanvas::DrawTextRun).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/FormTypes.h"
#include "ui/forms/TextMeasurer.h"

namespace kivrel {

// Window message numbers the framework and the backends agree on. They
// are the Windows numbers: the Win32 backend passes its native messages
// through unchanged, the others synthesise these where they need them.
// Also macros of <windows.h> (base/WindowsNamesBegin.h).
#include "base/WindowsNamesBegin.h"
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_COMMAND = 0x0111;
#include "base/WindowsNamesEnd.h"

// Where the drawing of one window goes: the client area of that window,
// for the duration of one TNativeWindowSink::Paint call.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Fills Rect with Color (a system colour is resolved by the backend).
    virtual void FillRect(const TRect& Rect, TColor Color) = 0;

    // Draws Text, one line of plain characters (no CR, LF, tab or mnemonic
    // handling: every byte is a character to draw), in Font and its colour
    // and styles, with a transparent background. (X, Y) is the top-left of
    // the line's cell, the line being TextMetrics(Font).Height high.
    // Nothing is drawn outside Clip.
    virtual void DrawTextRun(int32_t X, int32_t Y, std::string_view Text, const TFontData& Font,
                             const TRect& Clip) = 0;
};

// One label of a window as assistive software reads it (a screen reader,
// a magnifier, a test driving the program from outside).
struct TAccessibleLabel {
    // The text as drawn: "&&" as "&", a mnemonic's "&" left out; line
    // breaks and tabs as written. Code page 932.
    std::string Caption;
    TRect Bounds;       // the label's box, client coordinates
    TFontStyles Style;  // the styles of the label's font (bold, italic, ...);
                        // a mnemonic's underline is not among them
    friend bool operator==(const TAccessibleLabel&, const TAccessibleLabel&) = default;
};

// What the backend calls on the framework for one native window; the
// framework passes it to CreateNativeWindow. The framework guards every
// call: none of them throws back into the backend.
class TNativeWindowSink {
public:
    virtual ~TNativeWindowSink() = default;

    // One message for Window: runs the form's WndProc, which in its base
    // calls DefaultHandler(Window, Message) unless the handling raised.
    // Message.Result holds the result afterwards. Window is the native
    // handle, already during creation (messages that arrive before
    // CreateNativeWindow has returned).
    //   Win32: every native message goes through here.
    //   Others: at least the joystick messages (MM_JOY1MOVE,
    //   MM_JOY1BUTTONDOWN) go through here.
    virtual void HandleMessage(THandle Window, TMessage& Message) = 0;

    // Draws the whole client area on Canvas. Called whenever the window
    // needs painting (Win32: from the default handling of WM_PAINT).
    virtual void Paint(TCanvas& Canvas) = 0;

    // The user picked the menu item with this command id (Win32: from the
    // default handling of WM_COMMAND, id in the low 16 bits of WParam).
    virtual void MenuCommand(uint32_t CommandId) = 0;

    // The user asked to close the window (close box, system menu, Alt+F4).
    // The window must not close by itself: the framework hides it or ends
    // the application (Win32: the default handling of WM_CLOSE calls this
    // instead of destroying the window).
    virtual void CloseRequested() = 0;

    // What the client area shows, for the platform's accessibility: every
    // label of the window, in drawing order, as it stands now (a change
    // since the last paint included). Any time on the GUI thread, also
    // from within another call of this sink; changes nothing, shows no box.
    virtual std::vector<TAccessibleLabel> AccessibleLabels() = 0;
};

// One menu bar item or drop-down item. Items with sub-items open a drop
// down; the others report a pick through MenuCommand(CommandId).
struct TMenuSpec {
    std::string Caption;   // code page 932; "&" marks a mnemonic
    uint32_t CommandId = 0;  // 1..0xFFFF, unique in the window
    std::vector<TMenuSpec> Items;
    bool Checkable = false;  // shown with a check mark when Checked
    bool Checked = false;
};

// Everything a native top-level window is created with.
struct TWindowSpec {
    std::string Caption;
    TRect Bounds;                  // outer bounds, screen coordinates
    bool DefaultPosition = false;  // true: the system places the window where
                                   // it places a new one; only the size of
                                   // Bounds counts
    TColor Color = clBtnFace;      // the client area's background
    std::vector<TMenuSpec> Menu;   // the menu bar; empty: none
    bool MainWindow = false;       // the application's main window
    bool StayOnTop = false;        // as SetStayOnTop(true) from the start
};

// Windows, text, the screen and the application's loop and error box.
// Text is measured with the fonts the windows draw with (TTextMeasurer).
class TWindowSystem : public TTextMeasurer {
public:
    // ---- Native windows ----------------------------------------------

    // Creates a hidden top-level window with a sizable frame and the
    // standard title-bar buttons. Sink receives the window's messages,
    // paints, menu picks and close requests until DestroyNativeWindow.
    // Throws Exception when the system refuses.
    virtual THandle CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) = 0;
    // Destroys the window; the sink is not called for it afterwards (Win32:
    // WM_DESTROY and WM_NCDESTROY still arrive during this call).
    virtual void DestroyNativeWindow(THandle Window) = 0;
    // Makes the window visible in State. Normal keeps the window's place.
    virtual void ShowWindow(THandle Window, TShowState State) = 0;
    virtual void HideWindow(THandle Window) = 0;
    virtual bool IsWindowVisible(THandle Window) = 0;
    // Whether Window is a window made by CreateNativeWindow and not yet
    // destroyed; false for any other handle, another program's included.
    virtual bool IsOwnWindow(THandle Window) = 0;
    // Raises and activates the window.
    virtual void BringToFront(THandle Window) = 0;
    // Outer bounds in screen coordinates.
    virtual TRect WindowBounds(THandle Window) = 0;
    virtual void SetWindowBounds(THandle Window, const TRect& Bounds) = 0;
    // The client area's size (outer size less frame, title bar, menu bar).
    virtual TSize ClientSize(THandle Window) = 0;
    virtual void SetCaption(THandle Window, std::string_view Caption) = 0;
    // Keeps the window above the other programs' windows, maximised ones
    // included (true), or makes it an ordinary window again (false).
    //   Win32: top-most (WS_EX_TOPMOST). X11: the window manager's above
    //   state (_NET_WM_STATE_ABOVE). Wayland: asked for where the
    //   compositor offers a way, else nothing.
    virtual void SetStayOnTop(THandle Window, bool StayOnTop) = 0;
    // Shows or removes the check mark of the menu item CommandId.
    virtual void SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) = 0;
    // Marks Rect (client coordinates) for repainting; the paint comes later
    // through the sink, never within this call.
    virtual void Invalidate(THandle Window, const TRect& Rect) = 0;

    // The default handling of a message, which the base TForm::WndProc
    // calls for every message whose handling did not raise, the joystick
    // messages included. Sets Message.Result.
    //   Win32: DefWindowProc, except that WM_PAINT paints through the
    //   sink (BeginPaint, Sink.Paint, EndPaint), WM_COMMAND from a menu
    //   calls Sink.MenuCommand and WM_CLOSE calls Sink.CloseRequested.
    //   Others: whatever their synthesised messages need; nothing (Result
    //   0) for the joystick messages and for unknown messages.
    virtual void DefaultHandler(THandle Window, TMessage& Message) = 0;

    // ---- Screen --------------------------------------------------------

    virtual TSize ScreenSize() = 0;
    // The screen's logical resolution, 96 on a standard screen.
    virtual int32_t ScreenPixelsPerInch() = 0;

    // ---- Application ---------------------------------------------------

    // A modal error box: stop icon, one OK button, Title and Text, owned by
    // the application's main window once that exists, brought to the front
    // even while another program has the focus, the application's windows
    // disabled while it is open; closing it never ends the message loop.
    // Returns when the user has closed it;
    // meanwhile the box's own loop keeps dispatching messages, joystick
    // messages included (re-entrant calls into the sinks are expected).
    virtual void ShowErrorBox(std::string_view Title, std::string_view Text) = 0;
    // The show state the program was started with (Win32: the start-up
    // info's show command; elsewhere normally Normal).
    virtual TShowState StartupShowState() = 0;
    // Dispatches messages until QuitMessageLoop. Returns at once when
    // QuitMessageLoop was called before.
    virtual void RunMessageLoop() = 0;
    // Makes RunMessageLoop return once the current message is handled.
    virtual void QuitMessageLoop() = 0;
    // The application's title (taskbar text where the platform has one).
    virtual void SetApplicationTitle(std::string_view Title) = 0;
};

}  // namespace kivrel
