#include "platform/win32/Win32Windows.h"

#include <algorithm>
#include <optional>

#include "base/SysUtils.h"
#include "platform/win32/ForegroundTracker.h"
#include "platform/win32/Win32Joystick.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/win32/Win32Handles.h"

namespace kivrel {

const wchar_t* const FormWindowClass = L"TKivrelForm";

struct TWin32Windows::TWindowRecord {
    TWin32Windows* Backend = nullptr;
    TNativeWindowSink* Sink = nullptr;  // null once the window is gone
    HWND Window = nullptr;
    TColor Color = clBtnFace;
    std::vector<TAccessibleLabel> Announced;  // the labels as the last paint found them
};

namespace {

using TWindowRecord = TWin32Windows::TWindowRecord;

// The record of the window being created: its first messages come before
// CreateWindowExW has returned the handle.
TWindowRecord* GCreating = nullptr;

HWND ToHwnd(THandle Window) { return reinterpret_cast<HWND>(Window); }
THandle ToHandle(HWND Window) { return reinterpret_cast<THandle>(Window); }

TWindowRecord* RecordOf(HWND Window) {
    return reinterpret_cast<TWindowRecord*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
}

COLORREF ToColorRef(TColor Color) {
    if (IsSystemColor(Color)) return ::GetSysColor(static_cast<int>(SystemColorIndex(Color)));
    return static_cast<COLORREF>(Color & 0x00FFFFFF);
}

RECT ToRECT(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

LRESULT CALLBACK FormWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TWindowRecord* Record = RecordOf(Window);
    if (Record == nullptr && GCreating != nullptr) {
        Record = GCreating;
        Record->Window = Window;
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Record));
    }
    if (Record == nullptr || Record->Sink == nullptr)
        return ::DefWindowProcW(Window, Msg, WParam, LParam);
    TMessage Message{Msg, static_cast<uintptr_t>(WParam), static_cast<intptr_t>(LParam), 0};
    if (Msg == MM_JOY1MOVE || Msg == MM_JOY1BUTTONDOWN || Msg == MM_JOY1BUTTONUP) {
        if (!Record->Backend->AdjustJoystick(ToHandle(Window), Message)) return 0;
        // The window the user is typing into is in front while the stick moves.
        if (Msg != MM_JOY1BUTTONUP) Record->Backend->SampleForeground();
    }
    // The form's WndProc; its base hands the message back to DefaultHandler.
    Record->Sink->HandleMessage(ToHandle(Window), Message);
    if (Msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        Record->Sink = nullptr;
    }
    return static_cast<LRESULT>(Message.Result);
}

void RegisterFormClass(HINSTANCE Instance) {
    WNDCLASSEXW Existing{};
    Existing.cbSize = sizeof Existing;
    if (::GetClassInfoExW(Instance, FormWindowClass, &Existing)) return;
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    // A new size repaints the whole client area: what is placed from its
    // centre (the main window's no-pad notice) moves with it.
    Class.style = CS_HREDRAW | CS_VREDRAW;
    Class.lpfnWndProc = FormWndProc;
    Class.hInstance = Instance;
    Class.hIcon = static_cast<HICON>(
        ::LoadImageW(Instance, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    Class.hIconSm = static_cast<HICON>(::LoadImageW(Instance, L"MAINICON", IMAGE_ICON,
                                                    ::GetSystemMetrics(SM_CXSMICON),
                                                    ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (Class.hIcon == nullptr) Class.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    Class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // No class brush: every paint covers the whole client area. A resize
    // repaints all of it: fitted captions follow the client size.
    Class.hbrBackground = nullptr;
    Class.style = CS_HREDRAW | CS_VREDRAW;
    Class.lpszClassName = FormWindowClass;
    if (::RegisterClassExW(&Class) == 0) throw Exception("RegisterClassExW failed");
}

// A pop-up belongs to its parent once appended; the whole menu to the
// window it is given to.
TUniqueMenu BuildMenu(const std::vector<TMenuSpec>& Items, bool Bar) {
    TUniqueMenu Menu(Bar ? ::CreateMenu() : ::CreatePopupMenu());
    for (const TMenuSpec& Item : Items) {
        const std::wstring Caption = AnsiToWide(Item.Caption);
        if (Item.Items.empty()) {
            ::AppendMenuW(Menu.get(), MF_STRING | (Item.Checked ? MF_CHECKED : MF_UNCHECKED),
                          Item.CommandId, Caption.c_str());
        } else {
            TUniqueMenu Popup = BuildMenu(Item.Items, false);
            if (::AppendMenuW(Menu.get(), MF_STRING | MF_POPUP,
                              reinterpret_cast<UINT_PTR>(Popup.get()), Caption.c_str()))
                Popup.release();
        }
    }
    return Menu;
}

// GDI over one device context.
class TWin32Canvas : public TCanvas {
public:
    TWin32Canvas(TWin32Windows& Backend, HDC DC) : FBackend(Backend), FDC(DC) {}

    void FillRect(const TRect& Rect, TColor Color) override {
        const RECT R = ToRECT(Rect);
        // The system's brushes are shared: only a brush made here is deleted.
        if (IsSystemColor(Color)) {
            ::FillRect(FDC, &R, ::GetSysColorBrush(static_cast<int>(SystemColorIndex(Color))));
        } else {
            const TUniqueBrush Brush(::CreateSolidBrush(ToColorRef(Color)));
            ::FillRect(FDC, &R, Brush.get());
        }
    }

    void DrawTextRun(int32_t X, int32_t Y, std::string_view Text, const TFontData& Font,
                     const TRect& Clip) override {
        const std::wstring Wide = AnsiToWide(Text);
        if (!Wide.empty() && !Clip.IsEmpty()) {
            const int Saved = ::SaveDC(FDC);
            ::IntersectClipRect(FDC, Clip.Left, Clip.Top, Clip.Right, Clip.Bottom);
            ::SelectObject(FDC, static_cast<HFONT>(FBackend.FontHandle(Font)));
            ::SetBkMode(FDC, TRANSPARENT);
            ::SetTextColor(FDC, ToColorRef(Font.Color));
            // One plain run: the framework has laid the caption out (tabs,
            // "&", lines), so nothing here may interpret it again.
            RECT R{X, Y, X + 0x4000, Y + 0x4000};
            ::DrawTextW(FDC, Wide.c_str(), static_cast<int>(Wide.size()), &R,
                        DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_LEFT | DT_TOP);
            ::RestoreDC(FDC, Saved);
        }
    }

private:
    TWin32Windows& FBackend;
    HDC FDC;
};

std::optional<std::vector<TAccessibleLabel>> LabelsOf(void* Window) {
    const TWindowRecord* Record = RecordOf(static_cast<HWND>(Window));
    if (Record == nullptr || Record->Sink == nullptr) return std::nullopt;
    return Record->Sink->AccessibleLabels();
}

}  // namespace

struct TWin32Windows::TFontCache {
    std::map<TFontKey, TUniqueFont> Fonts;
};

TWin32Windows::TWin32Windows(void* Instance, int ShowCommand)
    : FInstance(Instance != nullptr ? Instance : ::GetModuleHandleW(nullptr)),
      FShowCommand(ShowCommand),
      FFonts(std::make_unique<TFontCache>()) {
    RegisterFormClass(static_cast<HINSTANCE>(FInstance));
}

TWin32Windows::~TWin32Windows() {
    for (auto& [Handle, Record] : FWindows)
        if (Record->Sink != nullptr) {
            Record->Sink = nullptr;
            ::DestroyWindow(ToHwnd(Handle));
        }
    // The fonts go after the windows, with the cache.
}

THandle TWin32Windows::CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) {
    auto Record = std::make_unique<TWindowRecord>();
    Record->Backend = this;
    Record->Sink = &Sink;
    Record->Color = Spec.Color;
    TUniqueMenu Menu = Spec.Menu.empty() ? nullptr : BuildMenu(Spec.Menu, true);
    const std::wstring Caption = AnsiToWide(Spec.Caption);
    const int X = Spec.DefaultPosition ? CW_USEDEFAULT : Spec.Bounds.Left;
    const int Y = Spec.DefaultPosition ? CW_USEDEFAULT : Spec.Bounds.Top;
    // An unowned window gets a taskbar button of its own; the About window
    // would be a second one beside the main window's.
    HWND Owner = Spec.MainWindow ? nullptr : static_cast<HWND>(MainWindow());
    TWindowRecord* const Outer = GCreating;
    GCreating = Record.get();
    HWND Window = ::CreateWindowExW(Spec.StayOnTop ? WS_EX_TOPMOST : 0, FormWindowClass,
                                    Caption.c_str(), WS_OVERLAPPEDWINDOW, X, Y,
                                    Spec.Bounds.Width(), Spec.Bounds.Height(), Owner, Menu.get(),
                                    static_cast<HINSTANCE>(FInstance), nullptr);
    GCreating = Outer;
    if (Window == nullptr) throw Exception("CreateWindowExW failed");
    Menu.release();  // the window's now
    const THandle Handle = ToHandle(Window);
    FWindows[Handle] = std::move(Record);
    if (Spec.MainWindow) FMainWindow = Handle;
    return Handle;
}

void* TWin32Windows::MainWindow() const {
    HWND W = ToHwnd(FMainWindow);
    return W != nullptr && ::IsWindow(W) ? W : nullptr;
}

void TWin32Windows::DestroyNativeWindow(THandle Window) {
    HWND W = ToHwnd(Window);
    ::DestroyWindow(W);
    // Should the system have refused, the window must not keep pointing at
    // the record released here.
    if (::IsWindow(W)) ::SetWindowLongPtrW(W, GWLP_USERDATA, 0);
    FWindows.erase(Window);
    if (Window == FMainWindow) FMainWindow = 0;
}

void TWin32Windows::ShowWindow(THandle Window, TShowState State) {
    int Command = SW_SHOW;
    if (State == TShowState::Maximized) Command = SW_SHOWMAXIMIZED;
    if (State == TShowState::Minimized) Command = SW_SHOWMINNOACTIVE;
    ::ShowWindow(ToHwnd(Window), Command);
}

void TWin32Windows::HideWindow(THandle Window) { ::ShowWindow(ToHwnd(Window), SW_HIDE); }

bool TWin32Windows::IsWindowVisible(THandle Window) {
    return ::IsWindowVisible(ToHwnd(Window)) != FALSE;
}

bool TWin32Windows::IsOwnWindow(THandle Window) { return FWindows.contains(Window); }

void TWin32Windows::BringToFront(THandle Window) {
    HWND W = ToHwnd(Window);
    if (::IsIconic(W)) ::ShowWindow(W, SW_RESTORE);
    ::SetWindowPos(W, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(W);
}

TRect TWin32Windows::WindowBounds(THandle Window) {
    RECT R{};
    ::GetWindowRect(ToHwnd(Window), &R);
    return TRect{R.left, R.top, R.right, R.bottom};
}

void TWin32Windows::SetWindowBounds(THandle Window, const TRect& Bounds) {
    ::SetWindowPos(ToHwnd(Window), nullptr, Bounds.Left, Bounds.Top, Bounds.Width(),
                   Bounds.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

TSize TWin32Windows::ClientSize(THandle Window) {
    RECT R{};
    ::GetClientRect(ToHwnd(Window), &R);
    return TSize{R.right - R.left, R.bottom - R.top};
}

void TWin32Windows::SetCaption(THandle Window, std::string_view Caption) {
    ::SetWindowTextW(ToHwnd(Window), AnsiToWide(Caption).c_str());
}

void TWin32Windows::Invalidate(THandle Window, const TRect& Rect) {
    const RECT R = ToRECT(Rect);
    ::InvalidateRect(ToHwnd(Window), &R, FALSE);
}

void TWin32Windows::SetStayOnTop(THandle Window, bool StayOnTop) {
    ::SetWindowPos(ToHwnd(Window), StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWin32Windows::SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) {
    ::CheckMenuItem(::GetMenu(ToHwnd(Window)), CommandId,
                    MF_BYCOMMAND | (Checked ? MF_CHECKED : MF_UNCHECKED));
}

void TWin32Windows::Paint(TWindowRecord& Record) {
    const TPaintDC DC(Record.Window);
    RECT Client{};
    ::GetClientRect(Record.Window, &Client);
    if (DC.Get() == nullptr || Client.right <= 0 || Client.bottom <= 0) return;
    // Drawn off screen first: the labels fill their boxes before their
    // text, which would flicker on the screen itself. Released in reverse:
    // the font and the bitmap deselected, the bitmap deleted, then the DC.
    const TUniqueMemoryDC Memory(::CreateCompatibleDC(DC.Get()));
    const TUniqueBitmap Bitmap(::CreateCompatibleBitmap(DC.Get(), Client.right, Client.bottom));
    const TSelection BitmapSelected(Memory.get(), Bitmap.get());
    const TSelection FontKept(Memory.get(), ::GetCurrentObject(Memory.get(), OBJ_FONT));
    TWin32Canvas Canvas(*this, Memory.get());
    Canvas.FillRect(TRect{0, 0, Client.right, Client.bottom}, Record.Color);
    if (Record.Sink != nullptr) Record.Sink->Paint(Canvas);
    const RECT& Dirty = DC.Paint().rcPaint;
    ::BitBlt(DC.Get(), Dirty.left, Dirty.top, Dirty.right - Dirty.left, Dirty.bottom - Dirty.top,
             Memory.get(), Dirty.left, Dirty.top, SRCCOPY);
    // Read at every paint, a reader listening or not: one that hooks later
    // hears each change against what the window showed. Without a hook
    // NotifyWinEvent sends nothing.
    if (Record.Sink == nullptr) return;
    std::vector<TAccessibleLabel> Labels = Record.Sink->AccessibleLabels();
    AnnounceLabelChanges(Record.Window, Record.Announced, Labels);
    Record.Announced = std::move(Labels);
}

void TWin32Windows::DefaultHandler(THandle Window, TMessage& Message) {
    HWND W = ToHwnd(Window);
    TWindowRecord* Record = RecordOf(W);
    if (Record != nullptr && Record->Sink != nullptr) {
        switch (Message.Msg) {
        case WM_PAINT:
            Paint(*Record);
            Message.Result = 0;
            return;
        case WM_ERASEBKGND:
            // The paint fills every pixel; erasing first would flicker.
            Message.Result = 1;
            return;
        case WM_COMMAND:
            if (HIWORD(Message.WParam) == 0 && Message.LParam == 0) {
                Record->Sink->MenuCommand(LOWORD(Message.WParam));
                Message.Result = 0;
                return;
            }
            break;
        case WM_CLOSE:
            // The framework decides: hide the window or end the program.
            Record->Sink->CloseRequested();
            Message.Result = 0;
            return;
        case WM_GETOBJECT:
            // Screen readers ask for the labels (Win32Accessible.h).
            if (AnswerGetObject(W, Message.WParam, Message.LParam, LabelsOf, Message.Result))
                return;
            break;
        default:
            break;
        }
    }
    Message.Result = static_cast<intptr_t>(::DefWindowProcW(
        W, Message.Msg, static_cast<WPARAM>(Message.WParam), static_cast<LPARAM>(Message.LParam)));
}

void* TWin32Windows::FontHandle(const TFontData& Font) {
    const TFontKey Key{Font.Name, Font.Height, Font.Charset, Font.Style.Bits()};
    if (auto Found = FFonts->Fonts.find(Key); Found != FFonts->Fonts.end())
        return Found->second.get();
    const std::wstring Face = AnsiToWide(Font.Name).substr(0, LF_FACESIZE - 1);
    TUniqueFont Handle(::CreateFontW(
        -Font.Height, 0, 0, 0, Font.Style.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL,
        Font.Style.Contains(TFontStyle::fsItalic), Font.Style.Contains(TFontStyle::fsUnderline),
        Font.Style.Contains(TFontStyle::fsStrikeOut), Font.Charset, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Face.c_str()));
    // The system refuses only when out of resources; the stock font then
    // still draws, and is not kept (it must not be deleted).
    if (!Handle) return ::GetStockObject(DEFAULT_GUI_FONT);
    return FFonts->Fonts.emplace(Key, std::move(Handle)).first->second.get();
}

TTextMetrics TWin32Windows::TextMetrics(const TFontData& Font) {
    const TWindowDC DC;
    const TSelection Selected(DC.Get(), static_cast<HFONT>(FontHandle(Font)));
    TEXTMETRICW TM{};
    ::GetTextMetricsW(DC.Get(), &TM);
    return TTextMetrics{TM.tmHeight, TM.tmAveCharWidth};
}

int32_t TWin32Windows::TextWidth(const TFontData& Font, std::string_view Text) {
    const std::wstring Wide = AnsiToWide(Text);
    if (Wide.empty()) return 0;
    const TWindowDC DC;
    const TSelection Selected(DC.Get(), static_cast<HFONT>(FontHandle(Font)));
    SIZE Size{};
    ::GetTextExtentPoint32W(DC.Get(), Wide.c_str(), static_cast<int>(Wide.size()), &Size);
    return Size.cx;
}

TSize TWin32Windows::ScreenSize() {
    return TSize{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

int32_t TWin32Windows::ScreenPixelsPerInch() {
    const TWindowDC DC;
    return ::GetDeviceCaps(DC.Get(), LOGPIXELSY);
}

void TWin32Windows::ShowErrorBox(std::string_view Title, std::string_view Text) {
    // Not the active window: while the user types into another program
    // this thread has none, and the box would be unowned, maybe behind that
    // program, with Kivrel's menu still usable.
    HWND Owner = static_cast<HWND>(MainWindow());
    // The box disables its owner itself; the other windows are disabled
    // here. A box opened meanwhile (the stick goes on) finds them disabled
    // and leaves them to this one.
    std::vector<HWND> Disabled;
    for (const auto& [Handle, Record] : FWindows) {
        HWND W = ToHwnd(Handle);
        if (W != Owner && Record->Sink != nullptr && ::IsWindowEnabled(W)) {
            ::EnableWindow(W, FALSE);
            Disabled.push_back(W);
        }
    }
    // The pad user looks at another program: the box takes the foreground,
    // and stays on top where the system keeps the foreground from us.
    // Without an owner it is modal for every window of the thread.
    const UINT Style = MB_ICONERROR | MB_OK | MB_SETFOREGROUND | MB_TOPMOST |
                       (Owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL);
    ::MessageBoxW(Owner, AnsiToWide(Text).c_str(), AnsiToWide(Title).c_str(), Style);
    for (HWND W : Disabled)
        if (::IsWindow(W)) ::EnableWindow(W, TRUE);
}

TShowState TWin32Windows::StartupShowState() {
    STARTUPINFOW Info{};
    Info.cb = sizeof Info;
    ::GetStartupInfoW(&Info);
    const int Command =
        (Info.dwFlags & STARTF_USESHOWWINDOW) != 0 ? Info.wShowWindow : FShowCommand;
    switch (Command) {
    case SW_SHOWMAXIMIZED:
        return TShowState::Maximized;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        return TShowState::Minimized;
    default:
        return TShowState::Normal;
    }
}

void TWin32Windows::RunMessageLoop() {
    MSG Msg;
    while (!FQuit) {
        const BOOL Got = ::GetMessageW(&Msg, nullptr, 0, 0);
        if (Got == 0 || Got == -1) break;  // WM_QUIT from elsewhere, or no queue
        ::TranslateMessage(&Msg);
        ::DispatchMessageW(&Msg);
    }
}

void TWin32Windows::QuitMessageLoop() {
    FQuit = true;
    // Wakes a loop that waits for a message with nothing queued.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

void TWin32Windows::SetApplicationTitle(std::string_view Title) { FTitle = Title; }

void TWin32Windows::SampleForeground() {
    if (FForeground) FForeground->Sample();
}

bool TWin32Windows::AdjustJoystick(THandle Window, TMessage& Message) {
    return FJoystick == nullptr || FJoystick->AdjustMessage(Window, Message);
}

}  // namespace kivrel
