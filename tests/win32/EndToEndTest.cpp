// The real Kivrel.exe, driven from outside as the joystick driver and the
// user would: it is started in a working directory of its own, found by
// its window, sent the two joystick messages, and watched through the
// labels it shows to assistive software (Microsoft Active Accessibility),
// what it types into Wine's notepad, the error box it shows and its exit
// code.
//
//   kivrel_win32_e2e --kivrel=PATH --table=PATH --out=DIR
//
// Without a display, only the resource check runs; the rest skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/KivrelVersion.h"
#include "base/SysUtils.h"
#include "keyboard/KeyboardUnit.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "platform/win32/Win32Windows.h"
#include "platform/win32/Win32Text.h"
#include "tests/support/KeyTablePaths.h"
#include "tests/support/RecordingKeyboard.h"
#include "tests/win32/Win32Testing.h"
#include "ui/JoyInput.h"
#include "ui/PadNotice.h"

#include <windows.h>
#include <oleacc.h>

namespace kivrel {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::Sjis;
using testing::TChildProcess;
using testing::Utf8;
using testing::WindowsPath;
using testing::WaitFor;

std::wstring GKivrel;  // Kivrel.exe
std::wstring GTable;   // the key table to run with
std::wstring GOut;     // where working directories and the screenshot go

// A fresh working directory under the output directory; with Table, its
// data\KeyTable2.ini holds those bytes.
std::wstring WorkDir(const wchar_t* Name, const std::optional<std::string>& Table) {
    const std::wstring Dir = GOut + L"\\" + Name;
    ::DeleteFileW((Dir + L"\\data\\KeyTable2.ini").c_str());
    ::RemoveDirectoryW((Dir + L"\\data").c_str());
    ::CreateDirectoryW(Dir.c_str(), nullptr);
    if (Table) {
        ::CreateDirectoryW((Dir + L"\\data").c_str(), nullptr);
        std::ofstream((Dir + L"\\data\\KeyTable2.ini").c_str(), std::ios::binary) << *Table;
    }
    return Dir;
}

// ---- The driver's own window, with an edit control that nothing may type
// into while another application has the focus.

LRESULT CALLBACK DriverProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_SIZE) {
        if (HWND Edit = ::GetWindow(Window, GW_CHILD))
            ::MoveWindow(Edit, 0, 0, LOWORD(LParam), HIWORD(LParam), TRUE);
    }
    return ::DefWindowProcW(Window, Msg, WParam, LParam);
}

class TDriverWindow {
public:
    TDriverWindow() {
        WNDCLASSW Class{};
        Class.lpfnWndProc = DriverProc;
        Class.hInstance = ::GetModuleHandleW(nullptr);
        Class.lpszClassName = L"KivrelTestDriver";
        Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        ::RegisterClassW(&Class);
        // Beside the main window (which the system places at the top left),
        // so both stay visible and paint.
        FWindow = ::CreateWindowExW(0, L"KivrelTestDriver", L"Kivrel test driver",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, 640, 420, 400, 240, nullptr,
                                    nullptr, Class.hInstance, nullptr);
        FEdit =
            ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN,
                              0, 0, 380, 200, FWindow, nullptr, Class.hInstance, nullptr);
        RECT R;
        ::GetClientRect(FWindow, &R);
        ::MoveWindow(FEdit, 0, 0, R.right, R.bottom, TRUE);
    }
    ~TDriverWindow() { ::DestroyWindow(FWindow); }

    HWND Window() const { return FWindow; }
    std::wstring Text() const {
        wchar_t Buffer[1024] = {};
        ::GetWindowTextW(FEdit, Buffer, 1024);
        return Buffer;
    }

private:
    HWND FWindow = nullptr;
    HWND FEdit = nullptr;
};

// Kivrel's injected key events, as a low-level hook of ours sees them.
std::vector<std::pair<DWORD, bool>> GInjected;  // key, released

LRESULT CALLBACK InjectedHook(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HC_ACTION) {
        const auto* Event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(LParam);
        if ((Event->flags & LLKHF_INJECTED) != 0)
            GInjected.emplace_back(Event->vkCode, (Event->flags & LLKHF_UP) != 0);
    }
    return ::CallNextHookEx(nullptr, Code, WParam, LParam);
}

BOOL CALLBACK CollectWindow(HWND W, LPARAM P) {
    reinterpret_cast<std::vector<HWND>*>(P)->push_back(W);
    return TRUE;
}

// The titles of the windows of process Pid that get a taskbar button by
// the shell's rule: visible top-level windows that are unowned and no tool
// window, and those that ask for a button (WS_EX_APPWINDOW).
std::vector<std::wstring> TaskbarButtons(DWORD Pid) {
    std::vector<HWND> All;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&All));
    std::vector<std::wstring> Titles;
    for (HWND W : All) {
        DWORD Owner = 0;
        ::GetWindowThreadProcessId(W, &Owner);
        if (Owner != Pid || !::IsWindowVisible(W)) continue;
        const LONG_PTR Ex = ::GetWindowLongPtrW(W, GWL_EXSTYLE);
        const bool Unowned = ::GetWindow(W, GW_OWNER) == nullptr;
        if ((Unowned && (Ex & WS_EX_TOOLWINDOW) == 0) || (Ex & WS_EX_APPWINDOW) != 0) {
            wchar_t Text[64] = {};
            ::GetWindowTextW(W, Text, 64);
            Titles.push_back(Text);
        }
    }
    return Titles;
}

// The message an error box shows: its text control's text.
std::wstring BoxText(HWND Box) {
    std::wstring Text;
    for (HWND Child = ::GetWindow(Box, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
        wchar_t Class[32] = {}, Buffer[512] = {};
        ::GetClassNameW(Child, Class, 32);
        ::GetWindowTextW(Child, Buffer, 512);
        if (_wcsicmp(Class, L"Static") == 0 && Buffer[0] != 0) Text = Buffer;
    }
    return Text;
}

// The same as a screen reader reads it: the accName of the box's text.
std::wstring BoxTextRead(HWND Box) {
    for (HWND Child = ::GetWindow(Box, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
        wchar_t Class[32] = {}, Buffer[8] = {};
        ::GetClassNameW(Child, Class, 32);
        ::GetWindowTextW(Child, Buffer, 8);
        if (_wcsicmp(Class, L"Static") != 0 || Buffer[0] == 0) continue;
        IAccessible* Text = nullptr;
        if (FAILED(::AccessibleObjectFromWindow(Child, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&Text))) ||
            Text == nullptr)
            return L"(no accessible object)";
        VARIANT Self;
        ::VariantInit(&Self);
        Self.vt = VT_I4;
        Self.lVal = CHILDID_SELF;
        BSTR Name = nullptr;
        std::wstring Read = L"(no name)";
        if (Text->get_accName(Self, &Name) == S_OK && Name != nullptr)
            Read.assign(Name, ::SysStringLen(Name));
        ::SysFreeString(Name);
        Text->Release();
        return Read;
    }
    return L"(no text)";
}

// Which window Window is, for a failure message: its class, title and
// process.
std::string Described(HWND Window) {
    wchar_t Class[64] = {}, Title[64] = {};
    ::GetClassNameW(Window, Class, 64);
    ::GetWindowTextW(Window, Title, 64);
    DWORD Pid = 0;
    ::GetWindowThreadProcessId(Window, &Pid);
    return Utf8(std::wstring(L"class ") + Class + L" \"" + Title + L"\" of process " +
                std::to_wstring(Pid));
}

// A person's click with the left mouse button at the middle of Window.
void ClickAt(HWND Window) {
    RECT R{};
    ::GetWindowRect(Window, &R);
    ::SetCursorPos((R.left + R.right) / 2, (R.top + R.bottom) / 2);
    ::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    ::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

// Lets the thread of Window catch up with the X events it has been sent.
// Two round trips: the first may be answered before the thread looks at
// its X events again, the second is answered after that.
void Settle(HWND Window) {
    for (int Trip = 0; Trip < 2; ++Trip) {
        DWORD_PTR Ignored = 0;
        ::SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &Ignored);
    }
}

// Gives Window the foreground, as a click on it would, and waits until it
// holds it. Under Wine each process hears of the X focus moving only when
// it next reads its X events, and acts on old news: a window that hears of
// gaining the focus after it has lost the foreground takes it back, one
// that hears of losing it after it has the foreground again hands it to
// the desktop. So both windows catch up before the change and the new one
// after it; should the request still be lost, it is made again.
bool ToFront(HWND Window) {
    auto Asked = std::chrono::steady_clock::now() - 1s;
    return WaitFor(
        [&] {
            if (::GetForegroundWindow() == Window) {
                Settle(Window);
                if (::GetForegroundWindow() == Window) return true;
            }
            if (std::chrono::steady_clock::now() - Asked > 500ms) {
                Settle(::GetForegroundWindow());
                Settle(Window);
                ::SetForegroundWindow(Window);
                Asked = std::chrono::steady_clock::now();
            }
            return false;
        },
        10s);
}

// ---- The program under test.

class TKivrel : public TChildProcess {
public:
    TKivrel(const std::wstring& Dir, WORD ShowCommand = SW_SHOWNORMAL)
        : TChildProcess(GKivrel.c_str(), L"\"" + GKivrel + L"\"", Dir.c_str(), ShowCommand) {}

    // A top-level window of the process with this class and title.
    HWND Find(const wchar_t* Class, const wchar_t* Title) const {
        const std::vector<void*> All = testing::TopLevelWindows(Pid(), Class, Title);
        return All.empty() ? nullptr : static_cast<HWND>(All.front());
    }
    // How many it has.
    int Count(const wchar_t* Class, const wchar_t* Title) const {
        return static_cast<int>(testing::TopLevelWindows(Pid(), Class, Title).size());
    }
    HWND WaitFor(const wchar_t* Class, const wchar_t* Title, bool Visible) const {
        HWND Found = nullptr;
        testing::WaitFor(
            [&] {
                Found = Find(Class, Title);
                return Found != nullptr && (!Visible || ::IsWindowVisible(Found));
            },
            30s);
        return Found;
    }
    HWND MainWindow() const { return WaitFor(FormWindowClass, L"Kivrel", true); }
};

// A text for a failure message, its line breaks made visible.
std::wstring Escaped(const std::wstring& Text) {
    std::wstring Out = L"\"";
    for (wchar_t C : Text) Out += C == L'\r' ? L"\\r" : C == L'\n' ? L"\\n" : std::wstring(1, C);
    return Out + L"\"";
}

// ---- The application typed into: Wine's own notepad, found by its
// process, read through its edit control and closed without saving.

class TNotepad : public TChildProcess {
public:
    TNotepad() : TChildProcess(nullptr, L"notepad.exe", nullptr, SW_SHOWNORMAL) {}

    // Waits for the visible main window and its edit control, then moves
    // the window to Place so it covers none of Kivrel's; false on time-out.
    bool Open(const RECT& Place) {
        const bool Found = WaitFor(
            [&] {
                for (void* W : testing::TopLevelWindows(Pid(), L"Notepad", nullptr))
                    if (::IsWindowVisible(static_cast<HWND>(W))) FWindow = static_cast<HWND>(W);
                if (FWindow != nullptr) FEdit = ::FindWindowExW(FWindow, nullptr, L"Edit", nullptr);
                return FEdit != nullptr;
            },
            30s);
        if (Found)
            ::SetWindowPos(FWindow, nullptr, Place.left, Place.top, Place.right - Place.left,
                           Place.bottom - Place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return Found;
    }
    HWND Window() const { return FWindow; }

    // In front with the keyboard focus in its edit control, as the user
    // leaves it before taking up the pad.
    bool TakeFocus() {
        const DWORD Thread = ::GetWindowThreadProcessId(FWindow, nullptr);
        if (!ToFront(FWindow)) return false;
        return WaitFor(
            [&] {
                GUITHREADINFO Info{};
                Info.cbSize = sizeof Info;
                if (::GetForegroundWindow() != FWindow) return false;
                if (!::GetGUIThreadInfo(Thread, &Info)) return false;
                if (Info.hwndFocus == FEdit) return true;
                // Its focus went elsewhere in the window: set it from
                // inside the thread's input state.
                ::AttachThreadInput(::GetCurrentThreadId(), Thread, TRUE);
                ::SetFocus(FEdit);
                ::AttachThreadInput(::GetCurrentThreadId(), Thread, FALSE);
                return false;
            },
            10s);
    }

    // The edit control's whole text, asked of notepad's own thread.
    std::wstring Text() const {
        DWORD_PTR Length = 0;
        if (!::SendMessageTimeoutW(FEdit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length))
            return L"<no answer>";
        std::wstring Buffer(Length + 1, L'\0');
        DWORD_PTR Copied = 0;
        ::SendMessageTimeoutW(FEdit, WM_GETTEXT, Buffer.size(),
                              reinterpret_cast<LPARAM>(Buffer.data()), SMTO_ABORTIFHUNG, 5000,
                              &Copied);
        Buffer.resize(std::min<size_t>(Copied, Length));
        return Buffer;
    }

    // Empties the text, so closing asks nothing, and closes the window;
    // true once the process has ended.
    bool Close() {
        DWORD_PTR Ignored = 0;
        ::SendMessageTimeoutW(FEdit, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 5000, &Ignored);
        ::SendMessageTimeoutW(FEdit, WM_CLEAR, 0, 0, SMTO_ABORTIFHUNG, 5000, &Ignored);
        ::SendMessageTimeoutW(FEdit, EM_SETMODIFY, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &Ignored);
        ::PostMessageW(FWindow, WM_CLOSE, 0, 0);
        return WaitFor([&] { return Ended(); }, 30s);
    }

private:
    HWND FWindow = nullptr;
    HWND FEdit = nullptr;
};

// ---- Reading the labels back.

struct TShown {
    std::array<std::string, 8> Caption;
    int Emphasised = -1;  // the one emphasised label, -1 none, -2 several
    friend bool operator==(const TShown&, const TShown&) = default;
};

std::ostream& operator<<(std::ostream& Out, const TShown& S) {
    for (int I = 0; I < 8; ++I)
        Out << "Label" << I << "=\"" << Utf8(AnsiToWide(S.Caption[I])) << "\" ";
    return Out << "emphasised " << S.Emphasised;
}

// Where each label stands (designed at 96 ppi): the point of its box
// that the label's alignment keeps fixed.
struct TAnchor {
    int X, Y;
    int Align;  // 0 centre, 1 right edge, -1 left edge
};
constexpr TAnchor Anchors[8] = {
    {180, 16, 0},  {324, 80, 1},  {356, 160, 1}, {324, 256, 1},
    {180, 320, 0}, {40, 256, -1}, {16, 160, -1}, {40, 80, -1},
};

// Whether Description names each of Words.
bool Describes(const std::wstring& Description, std::initializer_list<std::wstring_view> Words) {
    const std::wstring Spaced = L" " + Description + L" ";
    return std::all_of(Words.begin(), Words.end(), [&](std::wstring_view W) {
        return Spaced.find(L" " + std::wstring(W) + L" ") != std::wstring::npos;
    });
}

// The labels as a screen reader finds them, each placed at the direction
// whose anchor its box is nearest to. The emphasised one is selected and
// described as bold, italic and underlined.
TShown ShownBy(const std::vector<testing::TReadLabel>& Labels, POINT Origin, int Ppi) {
    TShown Shown;
    std::array<bool, 8> Emphasis{};
    for (const testing::TReadLabel& Label : Labels) {
        // The no-pad notice is read on its own (no pad under Wine).
        if (Label.Caption == NoPadText) continue;
        const TRect B{Label.Bounds.Left - Origin.x, Label.Bounds.Top - Origin.y,
                      Label.Bounds.Right - Origin.x, Label.Bounds.Bottom - Origin.y};
        int Best = 0;
        long long BestDistance = -1;
        for (int I = 0; I < 8; ++I) {
            const TAnchor& A = Anchors[I];
            const int X = A.Align == 0 ? (B.Left + B.Right) / 2 : A.Align > 0 ? B.Right : B.Left;
            const long long DX = X - ::MulDiv(A.X, Ppi, 96), DY = B.Top - ::MulDiv(A.Y, Ppi, 96);
            if (BestDistance < 0 || DX * DX + DY * DY < BestDistance) {
                BestDistance = DX * DX + DY * DY;
                Best = I;
            }
        }
        Shown.Caption[Best] += Label.Caption;
        Emphasis[Best] = Emphasis[Best] || ((Label.State & STATE_SYSTEM_SELECTED) != 0 &&
                                            Describes(Label.Description,
                                                      {L"bold", L"italic", L"underline"}));
    }
    for (int I = 0; I < 8; ++I)
        if (Emphasis[I]) Shown.Emphasised = Shown.Emphasised == -1 ? I : -2;
    return Shown;
}

std::optional<TShown> Probe(HWND Kivrel) {
    const auto Labels = testing::ReadLabels(Kivrel);
    if (!Labels || Labels->empty()) return std::nullopt;
    POINT Origin{0, 0};
    ::ClientToScreen(Kivrel, &Origin);
    HDC DC = ::GetDC(nullptr);
    const int Ppi = ::GetDeviceCaps(DC, LOGPIXELSY);
    ::ReleaseDC(nullptr, DC);
    return ShownBy(*Labels, Origin, Ppi);
}

// Waits until Kivrel shows Expected; the last thing seen otherwise.
::testing::AssertionResult Shows(HWND Kivrel, const TShown& Expected) {
    std::optional<TShown> Last;
    if (WaitFor(
            [&] {
                Last = Probe(Kivrel);
                return Last && *Last == Expected;
            },
            10s))
        return ::testing::AssertionSuccess();
    auto Failure = ::testing::AssertionFailure() << "expected " << Expected << "\n  shown ";
    if (Last)
        Failure << *Last;
    else
        Failure << "nothing";
    return Failure;
}

TShown DirectionNames() {
    TShown S;
    const char8_t* Names[8] = {u8"上", u8"右上", u8"右", u8"右下",
                               u8"下", u8"左下", u8"左", u8"左上"};
    for (int I = 0; I < 8; ++I) S.Caption[I] = Sjis(Names[I]);
    return S;
}

TShown CaptionsOf(const TLinkNode& Node, int Emphasised) {
    TShown S;
    for (int I = 0; I < 8; ++I) S.Caption[I] = Node.GetIdentifier(I);
    S.Emphasised = Emphasised;
    return S;
}

// ---- The joystick, as its driver posts it.

LPARAM Position(TDirection D) {
    static const std::map<TDirection, std::pair<uint32_t, uint32_t>> Positions = {
        {-1, {32768, 32768}}, {0, {32768, 0}},     {1, {65535, 0}},
        {2, {65535, 32768}},  {3, {65535, 65535}}, {4, {32768, 65535}},
        {5, {0, 65535}},      {6, {0, 32768}},     {7, {0, 0}},
    };
    const auto& [X, Y] = Positions.at(D);
    return static_cast<LPARAM>(JoyLParam(X, Y));
}

constexpr WPARAM ButtonChanged(uint32_t Button) { return Button | (Button << 8); }

// The key table as Kivrel holds it, kept in step with every message sent,
// so what must be painted is known.
class TModel {
public:
    explicit TModel(const std::string& FileBytes)
        : FKeyboard([](char Ch) { return static_cast<int16_t>(::VkKeyScanA(Ch)); }),
          FScope(FKeyboard),
          FTable(KeyTableTextFromBytes(FileBytes)) {}

    TKeyToString& Table() { return FTable; }
    TKeyStroke Key(char Ch) {
        TKeyStroke K;
        CharToKey(Ch, K.VirtualKey, K.Shift, K.Ctrl, K.Alt, K.Kana);
        return K;
    }

    // What a move to D shows.
    TShown Move(TDirection D) {
        FTable.SetDirection(D);
        if (FTable.Direction == -1 || FTable.TargetIsRoot())
            FShown = CaptionsOf(*FTable.Current(), FTable.Direction);
        else
            FShown = CaptionsOf(*FTable.Target(), -1);
        return FShown;
    }
    // What button 1 shows: the new node's captions, the emphasis kept.
    TShown Commit() {
        FTable.Commit();
        FShown = CaptionsOf(*FTable.Current(), FShown.Emphasised);
        return FShown;
    }

    // The directions to commit from the current node to commit a slot
    // that Goal accepts.
    std::optional<std::vector<TDirection>> PathTo(const test::TSlotTest& Goal) const {
        return test::CommitsTo(*FTable.Current(), Goal);
    }

private:
    TRecordingKeyboard FKeyboard;
    TKeyboardScope FScope;
    TKeyToString FTable;
    TShown FShown = DirectionNames();
};

bool SaveScreenshot(HWND Window, const std::wstring& Path) {
    RECT R;
    ::GetWindowRect(Window, &R);
    const int W = R.right - R.left, H = R.bottom - R.top;
    HDC Screen = ::GetDC(nullptr);
    HDC Memory = ::CreateCompatibleDC(Screen);
    BITMAPINFO Info{};
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), W, H, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* Bits = nullptr;
    HBITMAP Bitmap = ::CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    HGDIOBJ Old = ::SelectObject(Memory, Bitmap);
    ::BitBlt(Memory, 0, 0, W, H, Screen, R.left, R.top, SRCCOPY);
    ::GdiFlush();
    const DWORD Stride = ((W * 3 + 3) / 4) * 4, Size = Stride * H;
    BITMAPFILEHEADER File{
        0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + Size), 0,
        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    std::ofstream Out(Path.c_str(), std::ios::binary);
    Out.write(reinterpret_cast<const char*>(&File), sizeof File);
    Out.write(reinterpret_cast<const char*>(&Info.bmiHeader), sizeof Info.bmiHeader);
    Out.write(static_cast<const char*>(Bits), Size);
    ::SelectObject(Memory, Old);
    ::DeleteObject(Bitmap);
    ::DeleteDC(Memory);
    ::ReleaseDC(nullptr, Screen);
    return Out.good();
}

// ---- The tests.

// The executable's own resources, read as the system's file properties
// and icon loader read them.
std::optional<std::wstring> VersionString(const std::vector<char>& Info, const wchar_t* Key) {
    void* Value = nullptr;
    UINT Length = 0;
    const std::wstring Path = std::wstring(L"\\StringFileInfo\\041103A4\\") + Key;
    if (!::VerQueryValueW(Info.data(), Path.c_str(), &Value, &Length)) return std::nullopt;
    const auto* Text = static_cast<const wchar_t*>(Value);
    return Length == 0 ? std::wstring() : std::wstring(Text, wcsnlen(Text, Length));
}

TEST(KivrelExe, CarriesItsVersionInformationAndIcon) {
    DWORD Ignored = 0;
    const DWORD Size = ::GetFileVersionInfoSizeW(GKivrel.c_str(), &Ignored);
    ASSERT_GT(Size, 0u) << "no version information";
    std::vector<char> Info(Size);
    ASSERT_TRUE(::GetFileVersionInfoW(GKivrel.c_str(), 0, Size, Info.data()));

    VS_FIXEDFILEINFO* Fixed = nullptr;
    UINT Length = 0;
    ASSERT_TRUE(::VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void**>(&Fixed), &Length));
    // Four 16-bit numbers, two to a double word, most significant first.
    const auto& Parts = FileVersionParts;
    const DWORD VersionMS = (DWORD{Parts[0]} << 16) | Parts[1];
    const DWORD VersionLS = (DWORD{Parts[2]} << 16) | Parts[3];
    EXPECT_EQ(Fixed->dwFileVersionMS, VersionMS);
    EXPECT_EQ(Fixed->dwFileVersionLS, VersionLS);
    EXPECT_EQ(Fixed->dwProductVersionMS, VersionMS);
    EXPECT_EQ(Fixed->dwProductVersionLS, VersionLS);
    EXPECT_EQ(Fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(Fixed->dwFileFlags, static_cast<DWORD>(VS_FF_PRIVATEBUILD));
    EXPECT_EQ(Fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(Fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(Fixed->dwFileSubtype, 0u);
    EXPECT_EQ(Fixed->dwFileDateMS | Fixed->dwFileDateLS, 0u);

    WORD* Translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(Info.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&Translation), &Length));
    ASSERT_EQ(Length, 4u);
    EXPECT_EQ(Translation[0], 0x0411);
    EXPECT_EQ(Translation[1], 932);

    const auto Wide = [](std::string_view Ascii) {
        return std::optional<std::wstring>(std::in_place, Ascii.begin(), Ascii.end());
    };
    EXPECT_EQ(VersionString(Info, L"FileVersion"), Wide(FileVersion));
    EXPECT_EQ(VersionString(Info, L"ProductVersion"), Wide(ProductVersionString));
    for (const wchar_t* Key :
         {L"CompanyName", L"FileDescription", L"InternalName", L"LegalCopyright",
          L"LegalTrademarks", L"OriginalFilename", L"ProductName", L"Comments", L"PrivateBuild"})
        EXPECT_EQ(VersionString(Info, Key), std::optional<std::wstring>(L"")) << Key;

    HMODULE Module = ::LoadLibraryExW(GKivrel.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(Module, nullptr);
    HRSRC Group = ::FindResourceExW(Module, RT_GROUP_ICON, L"MAINICON",
                                    MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_NE(Group, nullptr) << "no Japanese MAINICON";
    // The icon directory: reserved, type 1, count; then one 14-byte entry.
    const auto* Dir = static_cast<const BYTE*>(::LockResource(::LoadResource(Module, Group)));
    ASSERT_GE(::SizeofResource(Module, Group), 6u + 14u);
    EXPECT_EQ(Dir[4] | (Dir[5] << 8), 1);    // one image
    EXPECT_EQ(Dir[6], 32);                   // width
    EXPECT_EQ(Dir[7], 32);                   // height
    EXPECT_EQ(Dir[8], 16);                   // colours
    EXPECT_EQ(Dir[12] | (Dir[13] << 8), 4);  // bits per pixel
    ::FreeLibrary(Module);
}

// Kivrel's main window, once both processes have started (at once: each
// costs a second or more) and Kivrel has come up without an error box;
// null otherwise.
HWND StartedBeside(const TNotepad& Notepad, const TKivrel& Kivrel) {
    EXPECT_TRUE(Notepad.Started()) << "notepad.exe did not start";
    EXPECT_TRUE(Kivrel.Started()) << "Kivrel.exe did not start";
    if (!Notepad.Started() || !Kivrel.Started()) return nullptr;
    HWND Main = Kivrel.MainWindow();
    EXPECT_NE(Main, nullptr) << "no main window";
    EXPECT_EQ(Kivrel.Find(L"#32770", L"Kivrel"), nullptr) << "an error box at start-up";
    return Main;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { KIVREL_REQUIRE_DISPLAY(); }
    TDriverWindow Driver;
};

TEST_F(EndToEnd, StickAndButtonsTypeIntoTheFocusedWindow) {
    const std::string Bytes = ReadBytes(GTable);
    ASSERT_FALSE(Bytes.empty()) << "no key table";
    TModel Model(Bytes);
    TNotepad Notepad;
    TKivrel Kivrel(WorkDir(L"e2e-run", Bytes));
    HWND Main = StartedBeside(Notepad, Kivrel);
    ASSERT_NE(Main, nullptr);

    // The layout's direction names until the first move.
    EXPECT_TRUE(Shows(Main, DirectionNames()));
    // Right of the main window, above the driver's: every window stays
    // uncovered and paints.
    ASSERT_TRUE(Notepad.Open(RECT{640, 40, 1040, 380})) << "no notepad window";
    ASSERT_TRUE(Notepad.TakeFocus()) << "notepad did not come to the front";

    const auto Move = [&](TDirection D) {
        ::PostMessageW(Main, MM_JOY1MOVE, 0, Position(D));
        return Shows(Main, Model.Move(D));
    };
    const auto Press = [&](TDirection D) {
        ::PostMessageW(Main, MM_JOY1BUTTONDOWN, ButtonChanged(JOY_BUTTON1), Position(D));
        return Shows(Main, Model.Commit());
    };

    EXPECT_TRUE(Move(-1));
    bool Saved = false;
    struct TGoal {
        const char* Name;
        std::function<bool(const TLinkNode&, int)> Accepts;
        std::wstring Typed;  // notepad's whole text afterwards
    };
    const auto Sends = [](std::vector<TKeyStroke> Keys) {
        return [Keys](const TLinkNode& N, int D) { return N.Keys[D] == Keys; };
    };
    // "(" is a character the layout types with Shift; its keystroke comes
    // from the same lookup that Kivrel made when it loaded the table.
    const TKeyStroke K = Model.Key('k'), A = Model.Key('a'), Paren = Model.Key('(');
    const TGoal Goals[] = {
        {"Shift+A", Sends({TKeyStroke{65, true, false, false, false}}), L"A"},
        {"k, a", Sends({K, A}), L"Aka"},
        {"one character (", Sends({Paren}), L"Aka("},
        // A sub-menu's empty slot: in and out again, nothing typed.
        {"into a sub-menu and back to the root",
         [](const TLinkNode& N, int D) {
             return !N.IsRoot() && N.Keys[D].empty() && N.Links[D] != nullptr &&
                    N.Links[D]->IsRoot();
         },
         L"Aka("},
        {"Enter", Sends({TKeyStroke{13}}), L"Aka(\r\n"},
    };
    for (const TGoal& Goal : Goals) {
        SCOPED_TRACE(Goal.Name);
        const auto Path = Model.PathTo(Goal.Accepts);
        ASSERT_TRUE(Path) << "the key table has no such slot";
        for (TDirection D : *Path) {
            ASSERT_TRUE(Move(D)) << "move to " << D;
            if (!Saved) Saved = SaveScreenshot(Main, GOut + L"\\kivrel-main.bmp");
            ASSERT_TRUE(Press(D)) << "button 1 at " << D;
        }
        EXPECT_TRUE(WaitFor([&] { return Notepad.Text() == Goal.Typed; }, 10s))
            << "notepad holds: " << Escaped(Notepad.Text());
        EXPECT_TRUE(Move(-1));
    }
    EXPECT_TRUE(Saved);
    EXPECT_EQ(::GetForegroundWindow(), Notepad.Window());
    EXPECT_EQ(Driver.Text(), L"") << "typed into a window that is not in front";

    // Button 2 brings back the window that was in front before Kivrel.
    ASSERT_TRUE(ToFront(Main));
    Settle(Notepad.Window());  // see ToFront: Kivrel gives it the foreground
    ::PostMessageW(Main, MM_JOY1BUTTONDOWN, ButtonChanged(JOY_BUTTON2), Position(-1));
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == Notepad.Window(); }, 10s))
        << "in front: " << Described(::GetForegroundWindow()) << "; notepad is process "
        << Notepad.Pid() << ", Kivrel " << Kivrel.Pid();

    // Button 3 sends the Kanji key alone; the labels stay.
    GInjected.clear();
    HHOOK Hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, InjectedHook, ::GetModuleHandleW(nullptr), 0);
    ASSERT_NE(Hook, nullptr);
    const std::optional<TShown> Before = Probe(Main);
    ASSERT_TRUE(Before);
    ::PostMessageW(Main, MM_JOY1BUTTONDOWN, ButtonChanged(JOY_BUTTON3), Position(-1));
    const auto Kanji = [](const std::pair<DWORD, bool>& E) { return E.first == 0x19; };
    const bool SawKanji =
        WaitFor([&] { return std::count_if(GInjected.begin(), GInjected.end(), Kanji) >= 2; }, 10s);
    ::UnhookWindowsHookEx(Hook);
    EXPECT_TRUE(SawKanji);
    const std::vector<std::pair<DWORD, bool>> KanjiEvents = {{0x19, false}, {0x19, true}};
    std::vector<std::pair<DWORD, bool>> Seen;
    std::copy_if(GInjected.begin(), GInjected.end(), std::back_inserter(Seen), Kanji);
    EXPECT_EQ(Seen, KanjiEvents);
    EXPECT_TRUE(Shows(Main, *Before));

    EXPECT_TRUE(Notepad.Close()) << "notepad did not close";
    ::PostMessageW(Main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
}

// What the About window shows: its three labels, name and version first.
bool ShowsAboutLabels(HWND About) {
    return WaitFor(
        [&] {
            const auto Labels = testing::ReadLabels(About);
            return Labels && Labels->size() >= 3 && (*Labels)[0].Caption == "Kivrel" &&
                   (*Labels)[1].Caption == std::string("Ver. ") + ProgramVersion;
        },
        10s);
}

// The menu's only item, picked from the keyboard with the main window in
// front: F10 to the menu bar, Down into its drop-down, Enter on the first
// item. The About window once it is visible and in front; null on
// time-out.
HWND PickAboutItem(const TKivrel& Kivrel, HWND Main) {
    const auto Key = [](BYTE VirtualKey) {
        ::keybd_event(VirtualKey, 0, 0, 0);
        ::keybd_event(VirtualKey, 0, KEYEVENTF_KEYUP, 0);
    };
    if (!ToFront(Main)) return nullptr;
    Key(VK_F10);
    Key(VK_DOWN);
    Key(VK_RETURN);
    HWND About = Kivrel.WaitFor(FormWindowClass, L"About", true);
    if (About == nullptr) return nullptr;
    if (!WaitFor([&] { return ::GetForegroundWindow() == About; }, 10s)) return nullptr;
    Settle(About);  // it has heard of its focus: it will not take the foreground back later
    return About;
}

TEST_F(EndToEnd, AboutWindowOpensOnceAndKeepsItsPlace) {
    const std::string Bytes = ReadBytes(GTable);
    ASSERT_FALSE(Bytes.empty()) << "no key table";
    TModel Model(Bytes);
    TKivrel Kivrel(WorkDir(L"e2e-about", Bytes));
    ASSERT_TRUE(Kivrel.Started());
    HWND Main = Kivrel.MainWindow();
    ASSERT_NE(Main, nullptr) << "no main window";

    const auto PickAbout = [&] { return PickAboutItem(Kivrel, Main); };
    const auto PlaceOf = [](HWND W) {
        RECT R{};
        ::GetWindowRect(W, &R);
        return R;
    };

    // Opened centred; picked again, the same one comes to the front.
    HWND About = nullptr;
    const int ScreenW = ::GetSystemMetrics(SM_CXSCREEN), ScreenH = ::GetSystemMetrics(SM_CYSCREEN);
    const RECT Centred{(ScreenW - 311) / 2, (ScreenH - 176) / 2, (ScreenW - 311) / 2 + 311,
                       (ScreenH - 176) / 2 + 176};
    for (int Pick = 0; Pick < 2; ++Pick) {
        SCOPED_TRACE(Pick == 0 ? "first pick" : "second pick");
        HWND Shown = PickAbout();
        ASSERT_NE(Shown, nullptr) << "not shown in front";
        if (About == nullptr) About = Shown;
        EXPECT_EQ(Shown, About);
        const RECT Place = PlaceOf(Shown);
        EXPECT_TRUE(::EqualRect(&Place, &Centred))
            << "at " << Place.left << "," << Place.top << " to " << Place.right << ","
            << Place.bottom;
        EXPECT_EQ(::GetMenu(Shown), nullptr);
        EXPECT_TRUE(ShowsAboutLabels(Shown));
        // Owned by the main window and asking for no button of its own: the
        // program keeps one taskbar button, the main window's.
        EXPECT_EQ(::GetWindow(Shown, GW_OWNER), Main);
        EXPECT_EQ(::GetWindowLongPtrW(Shown, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
        EXPECT_EQ(::GetWindow(Main, GW_OWNER), nullptr);
        EXPECT_EQ(TaskbarButtons(Kivrel.Pid()), std::vector<std::wstring>{L"Kivrel"});
    }
    EXPECT_EQ(Kivrel.Count(FormWindowClass, L"About"), 1);

    // It is not modal: the stick still works in the main window.
    ::PostMessageW(Main, MM_JOY1MOVE, 0, Position(2));
    EXPECT_TRUE(Shows(Main, Model.Move(2)));

    // Moved, closed and picked again: the same window, where it was left.
    const RECT Moved{40, ScreenH - 176 - 40, 40 + 311, ScreenH - 40};
    ASSERT_FALSE(::EqualRect(&Moved, &Centred));
    ::SetWindowPos(About, nullptr, Moved.left, Moved.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor(
        [&] {
            const RECT Now = PlaceOf(About);
            return ::EqualRect(&Now, &Moved) != FALSE;
        },
        10s));
    ::PostMessageW(About, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(About); }, 10s)) << "not closed";
    EXPECT_TRUE(::IsWindow(About)) << "closing destroyed it";
    HWND Again = PickAbout();
    ASSERT_NE(Again, nullptr) << "not shown again";
    EXPECT_EQ(Again, About);
    const RECT Place = PlaceOf(Again);
    EXPECT_EQ(Place.left, Moved.left);
    EXPECT_EQ(Place.top, Moved.top);
    EXPECT_EQ(Place.right - Place.left, 311);
    EXPECT_EQ(Place.bottom - Place.top, 176);
    EXPECT_TRUE(ShowsAboutLabels(Again));
    EXPECT_EQ(Kivrel.Count(FormWindowClass, L"About"), 1);

    // Closing the main window ends the program, the About window with it.
    ::PostMessageW(Main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
}

TEST_F(EndToEnd, ErrorBoxOfACommitIsModalInFrontOfTheAppTypedInto) {
    // Up sends "a", then a virtual key out of range; right sends "b".
    const std::string Bytes = Sjis(
        u8"<root0>\r\n<入力>\r\n"
        u8"<入力0><識別子>a+300</識別子>"
        u8"<send_key><key_1>a</key_1><key_2>300</key_2></send_key></入力0>\r\n"
        u8"<入力2><識別子>b</識別子><send_key><key_1>b</key_1></send_key></入力2>\r\n"
        u8"</入力>\r\n</root0>\r\n");
    TModel Model(Bytes);
    TNotepad Notepad;
    TKivrel Kivrel(WorkDir(L"e2e-commit-error", Bytes));
    HWND Main = StartedBeside(Notepad, Kivrel);
    ASSERT_NE(Main, nullptr);

    // The About window open too, then the user types into notepad.
    ASSERT_TRUE(Notepad.Open(RECT{640, 40, 1040, 380})) << "no notepad window";
    HWND About = PickAboutItem(Kivrel, Main);
    ASSERT_NE(About, nullptr) << "no About window";
    ASSERT_TRUE(Notepad.TakeFocus()) << "notepad did not come to the front";

    const auto Move = [&](TDirection D) {
        ::PostMessageW(Main, MM_JOY1MOVE, 0, Position(D));
        return Shows(Main, Model.Move(D));
    };
    ASSERT_TRUE(Move(0));
    ASSERT_EQ(::GetForegroundWindow(), Notepad.Window())
        << "in front: " << Described(::GetForegroundWindow());
    ::PostMessageW(Main, MM_JOY1BUTTONDOWN, ButtonChanged(JOY_BUTTON1), Position(0));
    EXPECT_THROW(Model.Table().Commit(), ERangeError);
    HWND Box = Kivrel.WaitFor(L"#32770", L"Kivrel", true);
    ASSERT_NE(Box, nullptr) << "no error box";
    const std::wstring Shown = L"範囲チェックエラー.\n<key_2> of \"a+300\": key code 300 is above 255, no key has it.";
    EXPECT_EQ(BoxText(Box), Shown);
    EXPECT_EQ(BoxTextRead(Box), Shown);
    EXPECT_TRUE(WaitFor([&] { return Notepad.Text() == L"a"; }, 10s))
        << "notepad holds: " << Escaped(Notepad.Text());

    // In front of notepad, owned by the main window, every window of
    // Kivrel's disabled while it is open.
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == Box; }, 10s))
        << "in front instead of the box: " << Described(::GetForegroundWindow());
    EXPECT_EQ(::GetWindow(Box, GW_OWNER), Main);
    EXPECT_FALSE(::IsWindowEnabled(Main));
    EXPECT_FALSE(::IsWindowEnabled(About));
    // The stick still moves meanwhile; the windows stay disabled.
    EXPECT_TRUE(Move(2));
    EXPECT_FALSE(::IsWindowEnabled(Main));
    EXPECT_FALSE(::IsWindowEnabled(About));

    // Closed by its OK button, as a person does: the windows work again and
    // the table goes on from where it was.
    HWND Ok = ::GetDlgItem(Box, IDOK);
    ASSERT_NE(Ok, nullptr) << "no OK button";
    ClickAt(Ok);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(Box); }, 10s)) << "the box did not close";
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Main) && ::IsWindowEnabled(About); }, 10s))
        << "Kivrel's windows stay disabled";
    // Notepad, typed into before the box, has the foreground back: the
    // next commit types there with no button 2.
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == Notepad.Window(); }, 10s))
        << "in front after the box: " << Described(::GetForegroundWindow());
    ::PostMessageW(Main, MM_JOY1BUTTONDOWN, ButtonChanged(JOY_BUTTON1), Position(2));
    EXPECT_TRUE(Shows(Main, Model.Commit()));
    EXPECT_TRUE(WaitFor([&] { return Notepad.Text() == L"ab"; }, 10s))
        << "notepad holds: " << Escaped(Notepad.Text());
    EXPECT_EQ(Kivrel.Find(L"#32770", L"Kivrel"), nullptr);

    EXPECT_TRUE(Notepad.Close()) << "notepad did not close";
    ::PostMessageW(Main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
}

// The screen resolution the programs started from here get (Wine reads
// the user's LogPixels as a process starts); the old value is put back.
class TLogPixels {
public:
    explicit TLogPixels(DWORD Ppi) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &FKey, nullptr);
        DWORD Size = sizeof FOld, Type = 0;
        FHadOld = ::RegQueryValueExW(FKey, L"LogPixels", nullptr, &Type,
                                     reinterpret_cast<BYTE*>(&FOld), &Size) == ERROR_SUCCESS &&
                  Type == REG_DWORD;
        ::RegSetValueExW(FKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Ppi),
                         sizeof Ppi);
    }
    ~TLogPixels() {
        if (FHadOld)
            ::RegSetValueExW(FKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&FOld),
                             sizeof FOld);
        else
            ::RegDeleteValueW(FKey, L"LogPixels");
        ::RegCloseKey(FKey);
    }

private:
    HKEY FKey = nullptr;
    DWORD FOld = 0;
    bool FHadOld = false;
};

// A rectangle of the screen as gray levels, row by row.
struct TGrab {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Gray;
    bool operator==(const TGrab&) const = default;
    int Dark() const {
        return static_cast<int>(std::count_if(Gray.begin(), Gray.end(), [](uint8_t G) { return G < 100; }));
    }
};
TGrab Grab(const RECT& R) {
    TGrab G{R.right - R.left, R.bottom - R.top, {}};
    if (G.Width <= 0 || G.Height <= 0) return {};
    HDC Screen = ::GetDC(nullptr);
    HDC Memory = ::CreateCompatibleDC(Screen);
    BITMAPINFO Info{};
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), G.Width, -G.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* Bits = nullptr;
    HBITMAP Bitmap = ::CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    HGDIOBJ Old = ::SelectObject(Memory, Bitmap);
    ::BitBlt(Memory, 0, 0, G.Width, G.Height, Screen, R.left, R.top, SRCCOPY);
    ::GdiFlush();
    const auto* P = static_cast<const uint8_t*>(Bits);
    for (int I = 0; I < G.Width * G.Height; ++I)
        G.Gray.push_back(static_cast<uint8_t>((P[4 * I] + P[4 * I + 1] + P[4 * I + 2]) / 3));
    ::SelectObject(Memory, Old);
    ::DeleteObject(Bitmap);
    ::DeleteDC(Memory);
    ::ReleaseDC(nullptr, Screen);
    return G;
}

RECT Rect(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

TEST_F(EndToEnd, ALongCaptionLeavesItsNeighbourWholeAtEveryScale) {
    const auto Table = [](const char8_t* UpLeft) {
        return Sjis((std::u8string(u8"<root0><入力>\r\n<入力1><識別子>か行</識別子></入力1>\r\n<入力7><識別子>") +
                     UpLeft + u8"</識別子><link>root0</link></入力7>\r\n</入力></root0>\r\n")
                        .c_str());
    };
    const std::string Long = "Enter and go to the editing menu";
    for (const DWORD Ppi : {96u, 192u}) {
        SCOPED_TRACE(Ppi);
        const TLogPixels Scale(Ppi);
        // Up-left's caption, up-right's box and the window, as they are read
        // and drawn, with a long and then a short caption up-left.
        struct TSeen {
            TRect Left, Right, Client;
            std::string LeftCaption;
            TGrab RightPixels, LeftPixels, Beyond;
        };
        const auto Run = [&](const char8_t* UpLeft, const wchar_t* Dir) -> std::optional<TSeen> {
            TKivrel Kivrel(WorkDir(Dir, Table(UpLeft)));
            HWND Main = Kivrel.MainWindow();
            EXPECT_NE(Main, nullptr);
            if (Main == nullptr) return std::nullopt;
            RECT Outer;
            ::GetWindowRect(Main, &Outer);
            EXPECT_EQ(Outer.right - Outer.left, ::MulDiv(377, static_cast<int>(Ppi), 96))
                << "not started at this scale";
            ::PostMessageW(Main, MM_JOY1MOVE, 0, Position(2));
            std::optional<TSeen> Seen;
            testing::WaitFor([&] {
                const auto Labels = testing::ReadLabels(Main);
                if (!Labels) return false;
                TSeen S{};
                bool HasRight = false, HasLeft = false;
                for (const auto& L : *Labels) {
                    if (L.Caption == Sjis(u8"か行")) S.Right = L.Bounds, HasRight = true;
                    if (L.Caption == Sjis(UpLeft)) S.Left = L.Bounds, S.LeftCaption = L.Caption, HasLeft = true;
                }
                if (HasRight && HasLeft) Seen = S;
                return Seen.has_value();
            }, 10s);
            if (Seen) {
                RECT C;
                ::GetClientRect(Main, &C);
                POINT Origin{0, 0};
                ::ClientToScreen(Main, &Origin);
                Seen->Client = TRect{Origin.x, Origin.y, Origin.x + C.right, Origin.y + C.bottom};
                ::RedrawWindow(Main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                Seen->RightPixels = Grab(Rect(Seen->Right));
                Seen->LeftPixels = Grab(Rect(Seen->Left));
                Seen->Beyond = Grab(RECT{Seen->Right.Right, Seen->Left.Top, Seen->Client.Right, Seen->Left.Bottom});
                SaveScreenshot(Main, GOut + L"\\kivrel-caption-" + std::to_wstring(Ppi) + L"-" + Dir + L".bmp");
            }
            ::PostMessageW(Main, WM_CLOSE, 0, 0);
            EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
            return Seen;
        };
        const auto Long8 = reinterpret_cast<const char8_t*>(Long.c_str());
        const auto WithLong = Run(Long8, L"e2e-caption-long");
        const auto WithShort = Run(u8"x", L"e2e-caption-short");
        ASSERT_TRUE(WithLong && WithShort) << "the captions were not shown";
        const TSeen& S = *WithLong;
        EXPECT_EQ(S.LeftCaption, Long) << "the accessible name is not the whole caption";
        const bool Meet = S.Left.Left < S.Right.Right && S.Right.Left < S.Left.Right &&
                          S.Left.Top < S.Right.Bottom && S.Right.Top < S.Left.Bottom;
        EXPECT_FALSE(Meet) << "up-left covers up-right";
        EXPECT_TRUE(S.Left.Left >= S.Client.Left && S.Left.Right <= S.Client.Right)
            << "up-left leaves the client area";
        EXPECT_EQ(S.Right.Right - S.Right.Left, WithShort->Right.Right - WithShort->Right.Left);
        // Up-right looks as beside a short caption; up-left is drawn
        // readably, and nothing is drawn right of up-right.
        EXPECT_GT(S.RightPixels.Dark(), 40);
        EXPECT_TRUE(S.RightPixels == WithShort->RightPixels) << "up-right is not drawn whole";
        EXPECT_GT(S.LeftPixels.Dark(), static_cast<int>(100 * Ppi / 96));
        EXPECT_EQ(S.Beyond.Dark(), 0) << "drawn beyond up-right";
    }
}

// The settings file Kivrel keeps in the profile the tests give it
// (APPDATA, set for every test in main).
std::wstring SettingsFile() {
    wchar_t AppData[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"APPDATA", AppData, MAX_PATH);
    return std::wstring(AppData) + L"\\Kivrel\\Kivrel.ini";
}

bool TopMost(HWND Window) { return (::GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Picks "表示" > "常に手前に表示" from the keyboard, as a person does: F10
// to the menu bar, Right to "表示", Down into its drop-down, Enter. True
// once the window's top-most style has turned over. (Under Wine another
// process's menu cannot be read: the check mark is read in process, by the
// backend's tests.)
bool PickStayOnTop(HWND Main) {
    const auto Key = [](BYTE VirtualKey) {
        ::keybd_event(VirtualKey, 0, 0, 0);
        ::keybd_event(VirtualKey, 0, KEYEVENTF_KEYUP, 0);
    };
    if (!ToFront(Main)) return false;
    const bool Was = TopMost(Main);
    Key(VK_F10);
    Key(VK_RIGHT);
    Key(VK_DOWN);
    Key(VK_RETURN);
    return WaitFor([&] { return TopMost(Main) != Was; }, 10s);
}

// Whether Above is in front of Below in the system's Z order.
bool InFrontOf(HWND Above, HWND Below) {
    for (HWND W = ::GetWindow(Below, GW_HWNDPREV); W != nullptr; W = ::GetWindow(W, GW_HWNDPREV))
        if (W == Above) return true;
    return false;
}

TEST_F(EndToEnd, KeepInFrontIsTopMostAboveAMaximisedNotepadAndAfterARestart) {
    ::DeleteFileW(SettingsFile().c_str());
    const std::wstring Dir = WorkDir(L"e2e-front", ReadBytes(GTable));
    TNotepad Notepad;
    {
        TKivrel Kivrel(Dir);
        HWND Main = StartedBeside(Notepad, Kivrel);
        ASSERT_NE(Main, nullptr);
        EXPECT_FALSE(TopMost(Main)) << "off by default";
        EXPECT_FALSE(testing::Exists(SettingsFile())) << "nothing written yet";

        ASSERT_TRUE(PickStayOnTop(Main)) << "not top-most after the pick";
        EXPECT_EQ(ReadBytes(SettingsFile()), "StayOnTop=1\n");

        // Notepad maximised and in front, as the user types into it:
        // Kivrel stays above it.
        ASSERT_TRUE(Notepad.Open(RECT{640, 40, 1040, 380})) << "no notepad window";
        ::ShowWindowAsync(Notepad.Window(), SW_MAXIMIZE);
        ASSERT_TRUE(WaitFor([&] { return ::IsZoomed(Notepad.Window()) != FALSE; }, 10s));
        ASSERT_TRUE(Notepad.TakeFocus()) << "notepad did not come to the front";
        EXPECT_TRUE(InFrontOf(Main, Notepad.Window())) << "Kivrel went behind notepad";
        SaveScreenshot(::GetDesktopWindow(), GOut + L"\\kivrel-keep-in-front.bmp");

        ::PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
    }
    {
        // Started again: in front from the start, the item checked; off
        // again it is an ordinary window and stays so.
        TKivrel Kivrel(Dir);
        HWND Main = Kivrel.MainWindow();
        ASSERT_NE(Main, nullptr);
        EXPECT_TRUE(TopMost(Main)) << "not top-most after the restart";
        ASSERT_TRUE(PickStayOnTop(Main)) << "still top-most after the pick";
        EXPECT_EQ(ReadBytes(SettingsFile()), "StayOnTop=0\n");
        ::PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
    }
    EXPECT_TRUE(Notepad.Close()) << "notepad did not close";
}

TEST_F(EndToEnd, ABrokenSettingsFileStartsAnOrdinaryWindowWithItsTable) {
    ::CreateDirectoryW((SettingsFile().substr(0, SettingsFile().rfind(L'\\'))).c_str(), nullptr);
    std::ofstream(SettingsFile().c_str(), std::ios::binary) << std::string("\xff\xfeS\0t\0=\x01", 8);
    TKivrel Kivrel(WorkDir(L"e2e-broken-settings", ReadBytes(GTable)));
    HWND Main = Kivrel.MainWindow();
    ASSERT_NE(Main, nullptr);
    EXPECT_EQ(Kivrel.Find(L"#32770", L"Kivrel"), nullptr) << "an error box at start-up";
    EXPECT_FALSE(TopMost(Main));
    TModel Model(ReadBytes(GTable));
    ::PostMessageW(Main, MM_JOY1MOVE, 0, Position(-1));
    EXPECT_TRUE(Shows(Main, Model.Move(-1))) << "the table did not load";
    ::PostMessageW(Main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
    ::DeleteFileW(SettingsFile().c_str());
}

// Wine has no pad here, so the capture fails: the notice stands in the
// centre, read as one more static text after the labels, on none of them.
TEST_F(EndToEnd, TheNoPadNoticeIsReadWhileTheCaptureFailed) {
    TKivrel Kivrel(WorkDir(L"e2e-no-pad", ReadBytes(GTable)));
    HWND Main = Kivrel.MainWindow();
    ASSERT_NE(Main, nullptr);
    std::optional<std::vector<testing::TReadLabel>> Labels;
    ASSERT_TRUE(WaitFor(
        [&] {
            Labels = testing::ReadLabels(Main);
            return Labels && Labels->size() == 9;
        },
        10s))
        << "read " << (Labels ? Labels->size() : 0) << " children";
    const testing::TReadLabel& Notice = Labels->back();
    EXPECT_EQ(Notice.Caption, NoPadText);
    EXPECT_EQ(Notice.Role, static_cast<uint32_t>(ROLE_SYSTEM_STATICTEXT));
    for (size_t I = 0; I + 1 < Labels->size(); ++I) {
        const TRect& A = Notice.Bounds;
        const TRect& B = (*Labels)[I].Bounds;
        EXPECT_TRUE(A.Right <= B.Left || B.Right <= A.Left || A.Bottom <= B.Top || B.Bottom <= A.Top)
            << "over label " << I;
    }
    RECT Client{};
    ::GetClientRect(Main, &Client);
    POINT Origin{0, 0};
    ::ClientToScreen(Main, &Origin);
    EXPECT_NEAR((Notice.Bounds.Left + Notice.Bounds.Right) / 2 - Origin.x, Client.right / 2, 2);
    wchar_t Title[32] = {};
    ::GetWindowTextW(Main, Title, 32);
    EXPECT_EQ(std::wstring(Title), L"Kivrel");
    SaveScreenshot(Main, GOut + L"\\kivrel-no-pad.bmp");

    // Made wider, the window draws the notice at its new centre and nothing
    // of it is left where it stood.
    const TRect Before = Notice.Bounds;
    const auto Grey = [](int X, int Y) {
        HDC Screen = ::GetDC(nullptr);
        const COLORREF C = ::GetPixel(Screen, X, Y);
        ::ReleaseDC(nullptr, Screen);
        return C != ::GetSysColor(COLOR_BTNFACE);
    };
    const auto Inked = [&](const TRect& R) {
        int N = 0;
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            for (int X = R.Left; X < R.Right; X += 2) N += Grey(X, Y);
        return N;
    };
    EXPECT_GT(Inked(Before), 20) << "the notice is not drawn";
    RECT Outer{};
    ::GetWindowRect(Main, &Outer);
    ::SetWindowPos(Main, nullptr, 0, 0, Outer.right - Outer.left + 200, Outer.bottom - Outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitFor(
        [&] {
            Labels = testing::ReadLabels(Main);
            return Labels && Labels->size() == 9 && Labels->back().Bounds.Left == Before.Left + 100;
        },
        10s))
        << "the notice did not move to the new centre";
    const TRect Left{Before.Left, Before.Top, Before.Left + 100, Before.Bottom};
    EXPECT_TRUE(WaitFor([&] { return Inked(Left) == 0; }, 10s)) << "the old notice is still drawn";
    ::PostMessageW(Main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
}

// Kivrel.exe with Arguments, its standard output and error pipes read; its
// exit code, nothing on time-out.
struct TCommandRun {
    std::optional<DWORD> Exit;
    std::string Out, Err;
};
TCommandRun RunWithPipes(const std::wstring& Arguments) {
    TCommandRun Run;
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    HANDLE OutRead = nullptr, OutWrite = nullptr, ErrRead = nullptr, ErrWrite = nullptr;
    if (!::CreatePipe(&OutRead, &OutWrite, &Inherit, 1 << 16) ||
        !::CreatePipe(&ErrRead, &ErrWrite, &Inherit, 1 << 16))
        return Run;
    ::SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Start{};
    Start.cb = sizeof Start;
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdInput = nullptr;
    Start.hStdOutput = OutWrite;
    Start.hStdError = ErrWrite;
    PROCESS_INFORMATION Process{};
    std::wstring Line = L"\"" + GKivrel + L"\" " + Arguments;
    const BOOL Started = ::CreateProcessW(GKivrel.c_str(), Line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &Start, &Process);
    ::CloseHandle(OutWrite);
    ::CloseHandle(ErrWrite);
    if (Started) {
        // The texts are a few hundred bytes: they fit the pipes, read after the end.
        if (::WaitForSingleObject(Process.hProcess, 30000) == WAIT_OBJECT_0) {
            DWORD Code = 0;
            ::GetExitCodeProcess(Process.hProcess, &Code);
            Run.Exit = Code;
        } else {
            ::TerminateProcess(Process.hProcess, 1);
        }
        for (auto [Pipe, Into] : {std::pair{OutRead, &Run.Out}, std::pair{ErrRead, &Run.Err}}) {
            char Buffer[4096];
            DWORD Read = 0;
            while (::PeekNamedPipe(Pipe, nullptr, 0, nullptr, &Read, nullptr) && Read > 0 &&
                   ::ReadFile(Pipe, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0)
                Into->append(Buffer, Read);
        }
        ::CloseHandle(Process.hThread);
        ::CloseHandle(Process.hProcess);
    }
    ::CloseHandle(OutRead);
    ::CloseHandle(ErrRead);
    return Run;
}

TEST(KivrelExe, HelpAndVersionWriteToTheirOutputAndEnd) {
    const TCommandRun Help = RunWithPipes(L"--help");
    EXPECT_EQ(Help.Exit, std::optional<DWORD>(0));
    for (const char* Part : {"Usage: Kivrel.exe", "--version", "/?", "\\data\\KeyTable2.ini",
                             "\\Kivrel\\Kivrel.ini", "button 1", "button 2", "button 3"})
        EXPECT_NE(Help.Out.find(Part), std::string::npos) << Part << " not in: " << Help.Out;
    EXPECT_NE(Help.Out.find("\r\n"), std::string::npos) << "Windows line ends";
    EXPECT_EQ(RunWithPipes(L"/?").Out, Help.Out);

    const TCommandRun Version = RunWithPipes(L"--version");
    EXPECT_EQ(Version.Exit, std::optional<DWORD>(0));
    EXPECT_EQ(Version.Out, std::string("Kivrel ") + ProgramVersion + "\r\n");

    const TCommandRun Bad = RunWithPipes(L"--bogus");
    EXPECT_EQ(Bad.Exit, std::optional<DWORD>(2));
    EXPECT_EQ(Bad.Err.rfind("kivrel: unknown option --bogus\r\n", 0), 0u) << Bad.Err;
    EXPECT_NE(Bad.Err.find("Usage: Kivrel.exe"), std::string::npos);
    EXPECT_TRUE(Bad.Out.empty());
}

// Started as a shortcut or Explorer starts it, with no output and no
// console to write to: the text comes in a box, closed by its OK.
TEST_F(EndToEnd, WithNowhereToWriteVersionComesInABox) {
    STARTUPINFOW Start{};
    Start.cb = sizeof Start;
    Start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION Process{};
    std::wstring Line = L"\"" + GKivrel + L"\" --version";
    ASSERT_TRUE(::CreateProcessW(GKivrel.c_str(), Line.data(), nullptr, nullptr, FALSE,
                                 DETACHED_PROCESS, nullptr, nullptr, &Start, &Process));
    ::CloseHandle(Process.hThread);
    HWND Box = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto Boxes = testing::TopLevelWindows(Process.dwProcessId, L"#32770", L"Kivrel");
            Box = Boxes.empty() ? nullptr : static_cast<HWND>(Boxes.front());
            return Box != nullptr && ::IsWindowVisible(Box);
        },
        20s))
        << "no box";
    if (Box != nullptr) {
        EXPECT_EQ(BoxText(Box), std::wstring(L"Kivrel ") + AnsiToWide(ProgramVersion));
        ClickAt(::GetDlgItem(Box, IDOK));
    }
    DWORD Code = 99;
    if (::WaitForSingleObject(Process.hProcess, 20000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(Process.hProcess, &Code);
    else
        ::TerminateProcess(Process.hProcess, 99);
    ::CloseHandle(Process.hProcess);
    EXPECT_EQ(Code, 0u);
}

struct TStartFailure {
    const char* Name;
    std::optional<std::string> Table;  // none: no file at all
    WORD ShowCommand;
    std::wstring Message;
};

TEST_F(EndToEnd, StartupFailureShowsTheErrorBoxThenAnInertWindow) {
    // The shipped table as editors save it: UTF-8, and UTF-16 with its mark.
    const std::wstring Wide = AnsiToWide(ReadBytes(GTable));
    ASSERT_FALSE(Wide.empty()) << "no key table";
    const std::string ShippedUtf8 = Utf8(Wide);
    std::string ShippedUtf16 = "\xFF\xFE";
    ShippedUtf16.append(reinterpret_cast<const char*>(Wide.data()), Wide.size() * sizeof(wchar_t));
    const std::wstring Way = L"Save it as Shift-JIS, or build it from a source with kivrel-check --build.";
    // Below the message, what is known: PATH stands for the table's full path.
    const TStartFailure Cases[] = {
        {"the shipped table in UTF-8", ShippedUtf8, SW_SHOWNORMAL,
         L"PATH: not a key table.\nThe file is UTF-8, not Shift-JIS (code page 932), the only "
         L"encoding of a key table.\n" + Way},
        {"the shipped table in UTF-16", ShippedUtf16, SW_SHOWNORMAL,
         L"範囲チェックエラー.\nPATH: no <root0> among the top-level elements\nThe file is UTF-16 "
         L"(little-endian), not Shift-JIS (code page 932), the only encoding of a key table.\n" + Way},
        {"missing", std::nullopt, SW_SHOWMAXIMIZED,
         L"ファイル .\\data\\KeyTable2.ini は開けません.\nTried: PATH"},
        {"empty", std::string(), SW_SHOWMINNOACTIVE,
         L".\\data\\KeyTable2.iniが存在しません.\nPATH holds no text (it is empty, or its first byte is NUL)."},
        {"NUL first", std::string("\0<root0></root0>", 16), SW_SHOWNORMAL,
         L".\\data\\KeyTable2.iniが存在しません.\nPATH holds no text (it is empty, or its first byte is NUL)."},
        {"a link past the roots",
         Sjis(u8"<root0><入力>\r\n<入力0><link>root5</link></入力0></入力></root0><root1></root1>"),
         SW_SHOWNORMAL,
         L"範囲チェックエラー.\nPATH, line 2, column 6 (in <link>):\n<link>root5</link>: the table has roots 0-1"},
        {"UTF-8 with a byte order mark", std::string("\xEF\xBB\xBF<root0><\xE5\x85\xA5\xE5\x8A\x9B></\xE5\x85\xA5\xE5\x8A\x9B></root0>"),
         SW_SHOWNORMAL,
         L"PATH: not a key table.\nThe file is UTF-8 with a byte order mark, not Shift-JIS (code page "
         L"932), the only encoding of a key table.\nSave it as Shift-JIS, or build it from a source "
         L"with kivrel-check --build."},
    };
    int Index = 0;
    for (const TStartFailure& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::wstring Dir = L"e2e-fail" + std::to_wstring(Index++);
        std::wstring Message = Case.Message;
        Message.replace(Message.find(L"PATH"), 4, GOut + L"\\" + Dir + L"\\data\\KeyTable2.ini");
        TKivrel Kivrel(WorkDir(Dir.c_str(), Case.Table), Case.ShowCommand);
        ASSERT_TRUE(Kivrel.Started());
        HWND Box = Kivrel.WaitFor(L"#32770", L"Kivrel", true);
        ASSERT_NE(Box, nullptr) << "no error box";
        // The box comes before the main window is shown.
        HWND Hidden = Kivrel.Find(FormWindowClass, L"Kivrel");
        EXPECT_TRUE(Hidden == nullptr || !::IsWindowVisible(Hidden));

        EXPECT_EQ(BoxText(Box), Message);
        EXPECT_EQ(BoxTextRead(Box), Message);
        ::PostMessageW(Box, WM_COMMAND, IDOK, 0);

        HWND Main = Kivrel.MainWindow();
        ASSERT_NE(Main, nullptr) << "no main window after the box";
        if (Case.ShowCommand == SW_SHOWMAXIMIZED) {
            EXPECT_TRUE(::IsZoomed(Main));
        }
        if (Case.ShowCommand == SW_SHOWMINNOACTIVE) {
            EXPECT_TRUE(::IsIconic(Main));
        } else {
            EXPECT_TRUE(Shows(Main, DirectionNames()));
        }
        ::PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_EQ(Kivrel.WaitExit(), std::optional<DWORD>(0));
    }
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    // The labels are read through COM, from this thread's apartment.
    const kivrel::TComApartment Apartment;
    ::testing::InitGoogleTest(&argc, argv);
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        const auto Value = [&](const char* Name) -> std::optional<std::wstring> {
            const std::string Prefix = std::string("--") + Name + "=";
            if (Arg.rfind(Prefix, 0) != 0) return std::nullopt;
            return kivrel::WindowsPath(Arg.substr(Prefix.size()));
        };
        if (auto V = Value("kivrel")) kivrel::GKivrel = *V;
        if (auto V = Value("table")) kivrel::GTable = *V;
        if (auto V = Value("out")) kivrel::GOut = *V;
    }
    if (kivrel::GKivrel.empty() || kivrel::GTable.empty() || kivrel::GOut.empty()) {
        std::fprintf(stderr, "usage: %s --kivrel=PATH --table=PATH --out=DIR\n", argv[0]);
        return 2;
    }
    // The programs started here keep their settings in a profile of the
    // tests, not of whoever runs them.
    const std::wstring AppData = kivrel::GOut + L"\\appdata";
    ::CreateDirectoryW(AppData.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"APPDATA", AppData.c_str());
    return RUN_ALL_TESTS();
}
