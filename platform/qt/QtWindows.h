// The form framework's window system on Qt 6 Widgets: top-level windows
// with a menu bar over a client area the framework paints, text measured
// and drawn with the fonts the layouts' faces map to (QtWindows.cpp), the
// screen at 96 ppi in device-independent pixels, the message loop, error
// boxes, and the joystick messages dispatched to the window's sink as they
// are handed over. Outer bounds add the window manager's frame once it is
// known (after the first show). An error box never ends the program.
#pragma once

#include <QFont>
#include <QPointer>

#include <map>
#include <string>
#include <tuple>

#include "ui/forms/FormBackend.h"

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
    bool IsOwnWindow(THandle Window) override;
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

}  // namespace kivrel
