// The Win32 backend in process: windows from a spec, the routing of the
// default handling, text measurement, the labels read through Microsoft
// Active Accessibility, file reading with write denied.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <fstream>
#include <vector>

#include "base/SysUtils.h"
#include "platform/win32/ForegroundTracker.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Text.h"
#include "tests/win32/Win32Testing.h"

#include <windows.h>
#include <oleacc.h>

namespace kivrel {
namespace {

using testing::Sjis;
using testing::WaitFor;

// A form's part of the bargain, kept to what the backend relies on: every
// message goes back to the default handling; paints draw one run; the
// labels are whatever the test sets.
class TRecordingSink : public TNativeWindowSink {
public:
    explicit TRecordingSink(TWin32Windows& Backend) : FBackend(Backend) {}

    // Runs already while CreateNativeWindow is still working, so Backend has to be usable before
    // the window's handle is returned.
    void HandleMessage(THandle Window, TMessage& Message) override {
        // Recorded before the default handling, which may send further messages from inside
        // itself: the list keeps cause before consequence, and its front is the first message of
        // the creation.
        Messages.push_back({Window, Message.Msg});
        FBackend.DefaultHandler(Window, Message);
    }
    void Paint(TCanvas& Canvas) override {
        ++Paints;
        // The paint test looks for ink at this same place, (10, 12), and measures this same text;
        // the three have to be changed together.
        Canvas.DrawTextRun(10, 12, Sjis(u8"上"), Font, TRect{0, 0, 200, 100});
    }
    void MenuCommand(uint32_t CommandId) override { Commands.push_back(CommandId); }
    void CloseRequested() override { ++CloseRequests; }
    // Hands out a copy of the labels as they are at the call, so a test changes what a reader is
    // told just by editing Labels.
    std::vector<TAccessibleLabel> AccessibleLabels() override { return Labels; }

    struct TSeen {
        THandle Window;
        uint32_t Msg;
    };
    std::vector<TSeen> Messages;
    std::vector<uint32_t> Commands;
    int Paints = 0;
    int CloseRequests = 0;
    // Drawn in clWindowText, which the paint test compares with the system's COLOR_WINDOWTEXT
    // pixel by pixel.
    TFontData Font{"Terminal", 23, SHIFTJIS_CHARSET, clWindowText, {}};
    std::vector<TAccessibleLabel> Labels;

private:
    TWin32Windows& FBackend;
};

// Holds at most 255 characters and the closing zero; a longer caption comes back cut. The buffer
// starts zeroed, so a failed call gives an empty string.
std::wstring WindowText(THandle Window) {
    wchar_t Buffer[256] = {};
    ::GetWindowTextW(reinterpret_cast<HWND>(Window), Buffer, 256);
    return Buffer;
}

// The spec the main window tests start from. The popup and its item differ in their first
// character alone, バ against パ, so a test that reads the wrong one fails. The item's command is 1,
// the number the tests look up and send.
TWindowSpec MainSpec() {
    TWindowSpec Spec;
    Spec.Caption = "Kivrel";
    Spec.Bounds = Bounds(0, 0, 377, 396);
    // The system picks the place, so tests using this spec compare width and height but not left
    // and top.
    Spec.DefaultPosition = true;
    Spec.Menu = {
        TMenuSpec{Sjis(u8"バージョン情報"), 0, {TMenuSpec{Sjis(u8"パージョン情報"), 1, {}}}}};
    Spec.MainWindow = true;
    return Spec;
}

class Win32Backend : public ::testing::Test {
protected:
    // The fixture's members are constructed before SetUp runs, so creating them comes ahead of
    // this check.
    void SetUp() override { KIVREL_REQUIRE_DISPLAY(); }
    TWin32Windows Backend;
    // Declared after Backend because it keeps a reference to it; members are destroyed in reverse
    // order, so the sink goes first and the reference stays valid throughout.
    TRecordingSink Sink{Backend};
};

// Checks the created window through Win32 calls as well as through the backend's own answers, so
// an error shared by the backend's setters and getters would still show.
TEST_F(Win32Backend, MainWindowHasItsOuterSizeMenuAndJapaneseCaption) {
    const THandle Window = Backend.CreateNativeWindow(MainSpec(), Sink);
    ASSERT_NE(Window, 0u);
    HWND W = reinterpret_cast<HWND>(Window);
    // The messages of the creation already carry the handle.
    ASSERT_FALSE(Sink.Messages.empty());
    // The handle has to be known to the backend before the first message is passed on, not only
    // once the creation has returned.
    EXPECT_EQ(Sink.Messages.front().Window, Window);

    const TRect Outer = Backend.WindowBounds(Window);
    EXPECT_EQ(Outer.Width(), 377);
    EXPECT_EQ(Outer.Height(), 396);
    const TSize Client = Backend.ClientSize(Window);
    EXPECT_LT(Client.Width, 377);
    // Frame, title bar and menu bar all come off the outer height.
    EXPECT_LE(Client.Height,
              396 - ::GetSystemMetrics(SM_CYCAPTION) - ::GetSystemMetrics(SM_CYMENU));
    EXPECT_GT(Client.Height, 0);

    HMENU Menu = ::GetMenu(W);
    ASSERT_NE(Menu, nullptr);
    wchar_t Item[64] = {};
    ::GetMenuStringW(Menu, 0, Item, 64, MF_BYPOSITION);
    // The popup is read by position, the item below it by command: the popup's number in the spec
    // is 0, while the item is found as 1.
    EXPECT_STREQ(Item, L"バージョン情報");
    ::GetMenuStringW(::GetSubMenu(Menu, 0), 1, Item, 64, MF_BYCOMMAND);
    EXPECT_STREQ(Item, L"パージョン情報");

    EXPECT_EQ(WindowText(Window), L"Kivrel");
    // Mixes kana, full-width letters and half-width katakana, so both double-byte and single-byte
    // characters beyond ASCII have to survive the conversion to the wide caption.
    Backend.SetCaption(Window, Sjis(u8"パージョン情報 ＡＢＣ ｶﾅ"));
    EXPECT_EQ(WindowText(Window), L"パージョン情報 ＡＢＣ ｶﾅ");
    Backend.DestroyNativeWindow(Window);
    EXPECT_FALSE(::IsWindow(W));
}

// Takes the top-most style and the check mark from the spec first, then switches each off and on
// again, reading the native state after every step.
TEST_F(Win32Backend, KeepInFrontAndTheCheckMarkReachTheNativeWindow) {
    TWindowSpec Spec = MainSpec();
    Spec.Menu.push_back(
        TMenuSpec{Sjis(u8"表示"), 2, {TMenuSpec{Sjis(u8"常に手前に表示"), 3, {}, true, true}}});
    Spec.StayOnTop = true;
    const THandle Window = Backend.CreateNativeWindow(Spec, Sink);
    HWND W = reinterpret_cast<HWND>(Window);
    // Reads the extended style afresh at each call, so it follows what SetStayOnTop has done
    // since.
    const auto TopMost = [&] { return (::GetWindowLongW(W, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    // A lookup by command also searches the submenus, so item 3 is found from the menu bar.
    // GetMenuState answers -1 for an item that does not exist, which has the MF_CHECKED bit set
    // too; the caption read below and the unchecking show that the item is there.
    const auto Checked = [&] {
        return (::GetMenuState(::GetMenu(W), 3, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    EXPECT_TRUE(TopMost()) << "made top-most";
    EXPECT_TRUE(Checked());
    wchar_t Item[64] = {};
    ::GetMenuStringW(::GetMenu(W), 3, Item, 64, MF_BYCOMMAND);
    EXPECT_STREQ(Item, L"常に手前に表示");

    Backend.SetMenuItemChecked(Window, 3, false);
    EXPECT_FALSE(Checked());
    Backend.SetStayOnTop(Window, false);
    EXPECT_FALSE(TopMost());
    Backend.SetStayOnTop(Window, true);
    EXPECT_TRUE(TopMost());
    Backend.SetMenuItemChecked(Window, 3, true);
    EXPECT_TRUE(Checked());
    // The main menu's item stays a plain one.
    EXPECT_EQ(::GetMenuState(::GetMenu(W), 1, MF_BYCOMMAND) & MF_CHECKED, 0u);
    Backend.DestroyNativeWindow(Window);
}

// Points APPDATA at a folder of its own for the length of the test, so the user's real settings
// are not touched. The variable belongs to the whole process and is put back at the end.
TEST(Win32Settings, KeptInTheProfilesKivrelFolderWholeOrNotAtAll) {
    wchar_t Temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, Temp);
    // GetTempPathW ends its answer with a backslash, so the name can be appended directly. The
    // process id keeps two runs at the same time out of each other's folder.
    const std::wstring Profile = std::wstring(Temp) + L"kivrel-settings-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(Profile.c_str(), nullptr);
    wchar_t Before[MAX_PATH] = {};
    // The call returns 0 when the variable is not set; the last step then removes it instead of
    // setting it to an empty text.
    const bool Had = ::GetEnvironmentVariableW(L"APPDATA", Before, MAX_PATH) > 0;
    ::SetEnvironmentVariableW(L"APPDATA", Profile.c_str());
    {
        // Made only after APPDATA has been changed, so it does not matter here whether the store
        // reads the variable when constructed or at each use.
        TWin32SettingsStore Store;
        EXPECT_EQ(Store.Path(), Profile + L"\\Kivrel\\Kivrel.ini");
        EXPECT_EQ(Store.Load(), "") << "no file yet";
        ASSERT_TRUE(Store.Save("StayOnTop=1\n")) << "the Kivrel folder is made";
        EXPECT_EQ(Store.Load(), "StayOnTop=1\n");
        ASSERT_TRUE(Store.Save("StayOnTop=0\n"));
        EXPECT_EQ(Store.Load(), "StayOnTop=0\n") << "replaced";
        // No file with the added .tmp ending may be left beside the settings after a save.
        EXPECT_FALSE(testing::Exists(Store.Path() + L".tmp"));
        // A file too large to be settings is not read.
        std::ofstream(Store.Path().c_str(), std::ios::binary) << std::string(MaxSettingsBytes + 1, '=');
        // One byte over the limit gives the same empty answer as a missing file: Load does not
        // tell the two apart.
        EXPECT_EQ(Store.Load(), "");
        ::DeleteFileW(Store.Path().c_str());
        ::RemoveDirectoryW((Profile + L"\\Kivrel").c_str());
    }
    ::SetEnvironmentVariableW(L"APPDATA", Had ? Before : nullptr);
    ::RemoveDirectoryW(Profile.c_str());
}

// Without a default position the spec's bounds are exact, left and top included, and have to hold
// both before and after the first showing.
TEST_F(Win32Backend, PlacedWindowKeepsItsBoundsAndShowsInEachState) {
    TWindowSpec Spec;
    Spec.Caption = "About";
    Spec.Bounds = Bounds(120, 80, 311, 176);
    const THandle Window = Backend.CreateNativeWindow(Spec, Sink);
    HWND W = reinterpret_cast<HWND>(Window);
    EXPECT_EQ(Backend.WindowBounds(Window), Bounds(120, 80, 311, 176));
    // A spec with no menu entries must give no menu bar at all, since an empty one would still be
    // a menu here.
    EXPECT_EQ(::GetMenu(W), nullptr);
    // Creation alone does not show the window; that takes ShowWindow.
    EXPECT_FALSE(Backend.IsWindowVisible(Window));

    Backend.ShowWindow(Window, TShowState::Normal);
    EXPECT_TRUE(Backend.IsWindowVisible(Window));
    EXPECT_EQ(Backend.WindowBounds(Window), Bounds(120, 80, 311, 176));
    Backend.ShowWindow(Window, TShowState::Maximized);
    EXPECT_TRUE(::IsZoomed(W));
    Backend.ShowWindow(Window, TShowState::Minimized);
    EXPECT_TRUE(::IsIconic(W));
    // Called on a minimized window, so it has to restore it and not merely raise it.
    Backend.BringToFront(Window);
    EXPECT_FALSE(::IsIconic(W));
    Backend.HideWindow(Window);
    EXPECT_FALSE(Backend.IsWindowVisible(Window));
    Backend.DestroyNativeWindow(Window);
}

TEST_F(Win32Backend, DefaultHandlingRoutesPaintMenuAndCloseToTheSink) {
    const THandle Window = Backend.CreateNativeWindow(MainSpec(), Sink);
    HWND W = reinterpret_cast<HWND>(Window);

    ::SendMessageW(W, WM_COMMAND, MAKEWPARAM(1, 0), 0);
    // SendMessage returns once the message is handled, so the result can be checked at once.
    // Comparing the whole vector also catches a command delivered twice.
    EXPECT_EQ(Sink.Commands, std::vector<uint32_t>{1});
    // A close request is the framework's to grant: the window stays.
    ::SendMessageW(W, WM_CLOSE, 0, 0);
    EXPECT_EQ(Sink.CloseRequests, 1);
    // DefWindowProc would destroy the window on WM_CLOSE, so the backend must not let the message
    // get that far.
    EXPECT_TRUE(::IsWindow(W));

    Backend.ShowWindow(Window, TShowState::Normal);
    Backend.Invalidate(Window, TRect{0, 0, 50, 50});
    // WM_PAINT arrives through the message loop and not from Invalidate itself, hence the wait. It
    // is an ASSERT because the pixels below mean nothing before a paint.
    ASSERT_TRUE(WaitFor([&] { return Sink.Paints > 0; }));
    // The run reaches the window in the text colour, over the form colour.
    const TTextMetrics Metrics = Backend.TextMetrics(Sink.Font);
    // Measured in the font and text that Paint draws, so the scan covers just the box of the run.
    const int32_t Width = Backend.TextWidth(Sink.Font, Sjis(u8"上"));
    HDC DC = ::GetDC(W);
    // Counts only pixels of exactly the text colour; smoothed edges do not count, and a single
    // full pixel is enough.
    int Inked = 0;
    for (int Y = 12; Y < 12 + Metrics.Height; ++Y)
        for (int X = 10; X < 10 + Width; ++X)
            Inked += ::GetPixel(DC, X, Y) == ::GetSysColor(COLOR_WINDOWTEXT);
    // A point 20 pixels right of the run, where only the background should be: with a run 23 wide
    // it is x = 53.
    const COLORREF Outside = ::GetPixel(DC, 10 + Width + 20, 12);
    ::ReleaseDC(W, DC);
    EXPECT_GT(Inked, 0) << "the text is not drawn at (10, 12)";
    EXPECT_EQ(Outside, ::GetSysColor(COLOR_BTNFACE));

    // Destruction still reports WM_DESTROY, then nothing more.
    Sink.Messages.clear();
    Backend.DestroyNativeWindow(Window);
    bool SawDestroy = false;
    for (const auto& Seen : Sink.Messages) SawDestroy = SawDestroy || Seen.Msg == WM_DESTROY;
    EXPECT_TRUE(SawDestroy);
    // The handle is dead by now, so the close sent next must not reach the sink and the count has
    // to stay.
    const size_t Count = Sink.Messages.size();
    ::SendMessageW(W, WM_CLOSE, 0, 0);
    EXPECT_EQ(Sink.Messages.size(), Count);
}

// Checks lower bounds and order, not exact sizes: the system may put another font in place of one
// that is not installed, and the numbers change with it.
TEST_F(Win32Backend, TextMeasuresInEachFontOfTheLayout) {
    const TFontData Fonts[] = {
        {"Terminal", 23, SHIFTJIS_CHARSET, clWindowText, {}},
        {Sjis(u8"ＭＳ Ｐゴシック"), 12, SHIFTJIS_CHARSET, clWindowText, {}},
        {"Times New Roman", 37, ANSI_CHARSET, clWindowText, {}},
    };
    // Japanese text has to get a width even in the font with ANSI_CHARSET, and two characters have
    // to be wider than one.
    const std::string One = Sjis(u8"上"), Two = Sjis(u8"上上");
    for (const TFontData& Font : Fonts) {
        SCOPED_TRACE(Font.Name);
        const TTextMetrics Metrics = Backend.TextMetrics(Font);
        // The character height is the em; the line holds it and more.
        EXPECT_GE(Metrics.Height, Font.Height);
        EXPECT_GT(Metrics.AverageCharWidth, 0);
        // An empty text measures 0 and is no error.
        EXPECT_EQ(Backend.TextWidth(Font, ""), 0);
        EXPECT_GT(Backend.TextWidth(Font, "Kivrel"), 0);
        EXPECT_GT(Backend.TextWidth(Font, One), 0);
        EXPECT_GT(Backend.TextWidth(Font, Two), Backend.TextWidth(Font, One));
    }
    // A copy differing in style alone, so the two handles can only differ if the style is part of
    // what a font is looked up by.
    TFontData Bold = Fonts[0];
    Bold.Style = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline};
    EXPECT_NE(Backend.FontHandle(Bold), Backend.FontHandle(Fonts[0]));
    // The same data asked for twice gives the same handle, so fonts have to be kept between calls
    // and not created for each.
    EXPECT_EQ(Backend.FontHandle(Bold), Backend.FontHandle(Bold));
}

TEST_F(Win32Backend, ScreenAnswersAndOwnWindowsAreNoForegroundTarget) {
    HDC Screen = ::GetDC(nullptr);
    EXPECT_EQ(Backend.ScreenPixelsPerInch(), ::GetDeviceCaps(Screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, Screen);
    EXPECT_GT(Backend.ScreenPixelsPerInch(), 0);
    EXPECT_GT(Backend.ScreenSize().Width, 0);
    const THandle Window = Backend.CreateNativeWindow(MainSpec(), Sink);
    // The tracker must pass over windows of this process, and 0, by answering 0 itself.
    EXPECT_EQ(TForegroundTracker::Candidate(Window), 0u);
    EXPECT_EQ(TForegroundTracker::Candidate(0), 0u);
    EXPECT_FALSE(TWin32Foreground().SetForegroundWindow(0));
    EXPECT_TRUE(Backend.IsOwnWindow(Window));
    // The desktop window is a valid handle that the backend did not create, so being a window is
    // not enough.
    EXPECT_FALSE(Backend.IsOwnWindow(reinterpret_cast<THandle>(::GetDesktopWindow())));
    EXPECT_FALSE(Backend.IsOwnWindow(0));
    Backend.DestroyNativeWindow(Window);
    EXPECT_FALSE(Backend.IsOwnWindow(Window)) << "a destroyed window is no longer ours";
}

// Reads the labels in one go first, then through a single accessible object that is held while the
// labels change and the window goes away.
TEST_F(Win32Backend, AReaderFindsTheLabelsAsTheyStandNow) {
    // All three styles together are what the reader hears as selected; strike-out alone is
    // described but does not select.
    const TFontStyles Emphasis{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline};
    Sink.Labels = {{Sjis(u8"上"), Bounds(10, 12, 40, 30), {}},
                   {Sjis(u8"右上"), Bounds(100, 50, 60, 30), Emphasis},
                   {"", Bounds(120, 60, 10, 10), TFontStyles{TFontStyle::fsStrikeOut}}};
    const THandle Window = Backend.CreateNativeWindow(MainSpec(), Sink);
    HWND W = reinterpret_cast<HWND>(Window);
    Backend.ShowWindow(Window, TShowState::Normal);
    POINT Origin{0, 0};
    ::ClientToScreen(W, &Origin);
    // Labels are placed in client coordinates, while Active Accessibility speaks in screen
    // coordinates; this shifts one to the other.
    const auto Screen = [&](const TRect& B) {
        return TRect{B.Left + Origin.x, B.Top + Origin.y, B.Right + Origin.x, B.Bottom + Origin.y};
    };
    const uint32_t Plain = STATE_SYSTEM_READONLY, Stands = Plain | STATE_SYSTEM_SELECTED;

    auto Read = testing::ReadLabels(W);
    ASSERT_TRUE(Read);
    // Stops here on a wrong count, as the loop below indexes three entries.
    ASSERT_EQ(Read->size(), 3u);
    const struct {
        std::u8string Caption;
        uint32_t State;
        std::wstring Description;
    } Expected[] = {{u8"上", Plain, L""},
                    {u8"右上", Stands, L"bold italic underline"},
                    {u8"", Plain, L"strike-out"}};
    for (size_t I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ((*Read)[I].Caption, Sjis(Expected[I].Caption.c_str()));
        EXPECT_EQ((*Read)[I].Role, static_cast<uint32_t>(ROLE_SYSTEM_STATICTEXT));
        EXPECT_EQ((*Read)[I].State, Expected[I].State);
        EXPECT_EQ((*Read)[I].Description, Expected[I].Description);
        EXPECT_EQ((*Read)[I].Bounds, Screen(Sink.Labels[I].Bounds));
    }

    // One object, kept as a reader keeps it: it follows the window (the
    // emphasis moves, the caption changes), finds the label under a point,
    // and is disconnected once the window is gone.
    IAccessible* Client = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(W, OBJID_CLIENT, __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&Client)),
              S_OK);
    // Changed in the sink without telling the backend: the object has to ask for the labels at
    // each call and not keep those of its creation.
    Sink.Labels[0].Style = Emphasis;
    Sink.Labels[1].Style = {};
    Sink.Labels[1].Caption = Sjis(u8"右");
    VARIANT Child;
    ::VariantInit(&Child);
    Child.vt = VT_I4;
    VARIANT State;
    // Child ids count from 1, since 0 is the object itself: child 1 is Labels[0], which has just
    // taken over the emphasis.
    Child.lVal = 1;
    ASSERT_EQ(Client->get_accState(Child, &State), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(State.lVal), Stands);
    Child.lVal = 2;
    ASSERT_EQ(Client->get_accState(Child, &State), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(State.lVal), Plain);
    // The caller owns the returned string and has to free it.
    BSTR Name = nullptr;
    ASSERT_EQ(Client->get_accName(Child, &Name), S_OK);
    EXPECT_STREQ(Name, L"右");
    ::SysFreeString(Name);
    // With three labels, 4 is the first id past the end.
    Child.lVal = 4;
    EXPECT_EQ(Client->get_accName(Child, &Name), E_INVALIDARG);

    VARIANT Hit;
    // The strike-out label lies over the second one, drawn later.
    ASSERT_EQ(Client->accHitTest(Origin.x + 105, Origin.y + 55, &Hit), S_OK);
    // The second label spans x 100 to 160 and y 50 to 80, the third x 120 to 130 and y 60 to 70;
    // (105, 55) lies in the second alone.
    EXPECT_EQ(Hit.lVal, 2);
    ASSERT_EQ(Client->accHitTest(Origin.x + 125, Origin.y + 65, &Hit), S_OK);
    // (125, 65) lies in both, and the later label has to win, so a search from the front that
    // stops at the first match would answer 2.
    EXPECT_EQ(Hit.lVal, 3);
    ASSERT_EQ(Client->accHitTest(Origin.x + 300, Origin.y + 5, &Hit), S_OK);
    // No label covers (300, 5), so the answer is the window's own object and not a failure.
    EXPECT_EQ(Hit.lVal, CHILDID_SELF);

    Backend.DestroyNativeWindow(Window);
    long Count = 0;
    // The reader's reference keeps the object alive past its window, so calls still land on it and
    // must be refused without touching the window or the sink. Release comes last for that reason.
    EXPECT_EQ(Client->get_accChildCount(&Count), CO_E_OBJNOTCONNECTED);
    Client->Release();
}

// The WinEvents a reader hears while the test runs: event, object, child.
std::vector<std::tuple<DWORD, LONG, LONG>> GHeard;

// With WINEVENT_OUTOFCONTEXT the system calls this on the thread that set the hook, while that
// thread handles messages, so GHeard needs no lock.
void CALLBACK Heard(HWINEVENTHOOK, DWORD Event, HWND, LONG Object, LONG Child, DWORD, DWORD) {
    GHeard.emplace_back(Event, Object, Child);
}

TEST_F(Win32Backend, APaintAnnouncesWhatChangedAmongTheLabels) {
    const TFontStyles Emphasis{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline};
    Sink.Labels = {{Sjis(u8"上"), Bounds(10, 12, 40, 30), Emphasis},
                   {Sjis(u8"右上"), Bounds(100, 50, 60, 30), {}}};
    const THandle Window = Backend.CreateNativeWindow(MainSpec(), Sink);
    Backend.ShowWindow(Window, TShowState::Normal);
    // The first paint has to be over before the hook is set: it gives the labels the later paint
    // is compared with.
    ASSERT_TRUE(WaitFor([&] { return Sink.Paints > 0; }));
    // The range from state change to description change takes in the name change between them, and
    // the process id keeps out events of other programs.
    const HWINEVENTHOOK Hook =
        ::SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr,
                          Heard, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(Hook, nullptr);
    GHeard.clear();
    // The emphasis moves to the second label, whose caption changes too.
    Sink.Labels[0].Style = {};
    // Label 1 keeps its caption and loses its emphasis, label 2 changes in both: two events for
    // the first, three for the second, five in all.
    Sink.Labels[1].Style = Emphasis;
    Sink.Labels[1].Caption = Sjis(u8"右");
    const int Before = Sink.Paints;
    Backend.Invalidate(Window, TRect{0, 0, 200, 100});
    // Order matters: label by label, and within a label name, then state, then description.
    const std::vector<std::tuple<DWORD, LONG, LONG>> Expected = {
        {EVENT_OBJECT_STATECHANGE, OBJID_CLIENT, 1},
        {EVENT_OBJECT_DESCRIPTIONCHANGE, OBJID_CLIENT, 1},
        {EVENT_OBJECT_NAMECHANGE, OBJID_CLIENT, 2},
        {EVENT_OBJECT_STATECHANGE, OBJID_CLIENT, 2},
        {EVENT_OBJECT_DESCRIPTIONCHANGE, OBJID_CLIENT, 2},
    };
    EXPECT_TRUE(WaitFor([&] { return Sink.Paints > Before && GHeard.size() >= Expected.size(); }));
    // A paint that changes nothing announces nothing.
    Backend.Invalidate(Window, TRect{0, 0, 200, 100});
    // One paint came from the first Invalidate, so only a count above Before + 1 shows that the
    // second has happened.
    EXPECT_TRUE(WaitFor([&] { return Sink.Paints > Before + 1; }));
    WaitFor([] { return true; });  // handles what that paint posted
    ::UnhookWinEvent(Hook);
    // Compared only after the idle paint, and as a whole, so an event that paint added would show
    // as a sixth entry.
    EXPECT_EQ(GHeard, Expected);
    Backend.DestroyNativeWindow(Window);
}

// The wide text is compared with a literal before going back, since two conversions wrong in
// matching ways would still round-trip. In code page 932 the backslash and the tilde stay
// themselves in Windows.
TEST(Win32Text, JapaneseRoundTripsThroughCodePage932) {
    const std::string Bytes = Sjis(u8"範囲チェックエラー ｶﾀｶﾅ ＡＢ abc\\~");
    EXPECT_EQ(AnsiToWide(Bytes), L"範囲チェックエラー ｶﾀｶﾅ ＡＢ abc\\~");
    EXPECT_EQ(WideToAnsi(AnsiToWide(Bytes)), Bytes);
    EXPECT_EQ(AnsiToWide(""), L"");
}

// A file in the test's working directory, removed afterwards.
class TScratchFile {
public:
    TScratchFile(const char* Name, const std::string& Bytes) : FName(Name) {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on file
        // before a test opens it. Binary mode keeps line ends as given.
        std::ofstream(FName, std::ios::binary) << Bytes;
    }
    // Windows refuses to delete a file that is still open without delete sharing, so handles on it
    // have to be closed before this runs.
    ~TScratchFile() { std::remove(FName.c_str()); }
    const std::string& Name() const { return FName; }

private:
    std::string FName;
};

TEST(Win32Files, ReadsBytesAsTheyAreAndDeniesWriters) {
    TWin32FileReader Files;
    // Up to and with the first NUL, where the text ends: the rest is not read.
    const std::string Bytes = std::string("<root0>\r\n\x82\xA0\n\0", 13);
    TScratchFile File("kivrel-read.ini", Bytes + "tail\r");
    EXPECT_EQ(Files.ReadFileDenyWrite(".\\" + File.Name()), Bytes);

    // A reader beside us is fine; a writer is not.
    struct TCase {
        const char* Name;
        // The writer shares both reading and writing, so its own handle would allow a second open;
        // the refusal has to come from the reader not sharing with writers.
        DWORD Access, Share;
        bool Readable;
    } Cases[] = {
        {"held by a reader", GENERIC_READ, FILE_SHARE_READ, true},
        {"held by a writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Kept open across the read, since sharing is only judged against handles that are open at
        // that moment.
        HANDLE Other = ::CreateFileA(File.Name().c_str(), Case.Access, Case.Share, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(Other, INVALID_HANDLE_VALUE);
        if (Case.Readable)
            EXPECT_EQ(Files.ReadFileDenyWrite(File.Name()), Bytes);
        else
            EXPECT_THROW(Files.ReadFileDenyWrite(File.Name()), EFOpenError);
        ::CloseHandle(Other);
    }

    // A folder and a device are no table.
    EXPECT_THROW(Files.ReadFileDenyWrite("."), EFOpenError);
    // NUL can be opened like a file, so a successful open is not enough for the reader to accept
    // it.
    EXPECT_THROW(Files.ReadFileDenyWrite("NUL"), EFOpenError);

    try {
        Files.ReadFileDenyWrite(".\\data\\NoSuchTable.ini");
        ADD_FAILURE() << "a missing file was read";
    } catch (const EFOpenError& E) {
        // The message repeats the name as the caller gave it, leading dot and backslash included,
        // in Shift-JIS.
        EXPECT_EQ(E.Message(), Sjis(u8"ファイル .\\data\\NoSuchTable.ini は開けません"));
    }
}

// A file of several pieces read through the reader's seam, the system's
// read failing at one of them: the middle of the text, the first piece, the
// read that would have found the end. Each is the open error, never the
// text read so far, and the file is closed again.
TEST(Win32Files, AReadFailingMidwayIsTheOpenErrorNotAShorterText) {
    // 60 bytes a line, so the loop stops at 3334 lines, 200040 bytes.
    const std::string Line = "<IN0><ID>a</ID><send_key><key_1>a</key_1></send_key></IN0>\r\n";
    std::string Bytes;
    while (Bytes.size() < 200000) Bytes += Line;
    TScratchFile File("kivrel-failing-read.ini", Bytes);
    // Rounded up to pieces of 65536 bytes: 200040 takes three full ones and one of 3432, then one
    // more read that gets nothing, so 5 in all.
    const size_t Pieces = (Bytes.size() + 65535) / 65536 + 1;  // the last finds the end

    // Reads is raised before it is compared, so FailAt at 0 never matches and the first run goes
    // through undisturbed.
    size_t Reads = 0, FailAt = 0;
    // Both counters are captured by reference, so the same reader serves all runs and the loop
    // only has to reset them.
    TWin32FileReader Files([&](void* Handle, void* Buffer, uint32_t Size, uint32_t& Read) {
        if (++Reads == FailAt) {
            Read = 0;
            return false;
        }
        return SystemReadFilePiece(Handle, Buffer, Size, Read);
    });
    EXPECT_EQ(Files.ReadFileDenyWrite(File.Name()), Bytes);
    EXPECT_EQ(Reads, Pieces);

    // The last case fails the read after all the text has arrived: a reader that took any empty
    // read for the end would return the whole file and miss the error.
    for (const size_t Failing : {size_t{2}, size_t{1}, Pieces}) {
        SCOPED_TRACE("read " + std::to_string(Failing) + " of " + std::to_string(Pieces) +
                     " fails");
        Reads = 0;
        FailAt = Failing;
        try {
            const std::string Got = Files.ReadFileDenyWrite(".\\" + File.Name());
            ADD_FAILURE() << "taken for the whole file: " << Got.size() << " of " << Bytes.size()
                          << " bytes";
        } catch (const EFOpenError& E) {
            EXPECT_EQ(E.Message(), Sjis(u8"ファイル .\\kivrel-failing-read.ini は開けません"));
        }
        // The failing read must be the last one: no retry and no going on to the next piece.
        EXPECT_EQ(Reads, Failing) << "read on after the failure";
        // Opened with no sharing at all, which succeeds only if no other handle to the file is
        // left.
        HANDLE Alone = ::CreateFileA(File.Name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(Alone, INVALID_HANDLE_VALUE) << "the file was left open";
        // Closed at once, or the next round's read would be refused for this handle and not for
        // the read that is made to fail.
        if (Alone != INVALID_HANDLE_VALUE) ::CloseHandle(Alone);
    }
}

}  // namespace
}  // namespace kivrel
