// The winmm joystick source in process, the system's winmm replaced by a
// stand-in: the capture tried again while there is no pad and after an
// unplug, the hat read and posted as moves, buttons held at the take, and
// the window system passing the capture's messages through the source.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/Win32Joystick.h"
#include "platform/win32/Win32Windows.h"
#include "tests/win32/Win32Testing.h"
#include "ui/JoyInput.h"

#include <windows.h>
#include <mmsystem.h>

namespace kivrel {
namespace {

using testing::WaitFor;

constexpr uint32_t Unplugged = 167;  // JOYERR_UNPLUGGED
constexpr uint32_t Parms = 165;      // JOYERR_PARMS: Wine's reading of a pad gone

// winmm as the tests set it: what each call answers, and what was asked.
class TFakeWinmm : public TWinmmApi {
public:
    struct TCapture {
        THandle Window;
        uint32_t JoyId, PeriodMs;
        bool Changed;
        DWORD At;  // GetTickCount
    };
    uint32_t SetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                        bool Changed) override {
        Tries.push_back({Window, JoyId, PeriodMs, Changed, ::GetTickCount()});
        if (CaptureResult == 0) Held = true;
        return CaptureResult;
    }
    uint32_t ReleaseCapture(uint32_t) override {
        ++Releases;
        Held = false;
        return 0;
    }
    bool HasPov(uint32_t) override { return Pov; }
    uint32_t ReadPosition(uint32_t, TJoyReading& Out) override {
        ++Reads;
        if (ReadResult == 0) Out = Reading;
        return ReadResult;
    }

    uint32_t CaptureResult = Unplugged;
    uint32_t ReadResult = 0;
    bool Pov = false;
    TJoyReading Reading;
    std::vector<TCapture> Tries;
    int Releases = 0;
    int Reads = 0;
    bool Held = false;  // the system's capture
};

// The window's side: every joystick message its sink was handed.
class TJoySink : public TNativeWindowSink {
public:
    explicit TJoySink(TWin32Windows& Windows) : FWindows(Windows) {}
    void HandleMessage(THandle Window, TMessage& Message) override {
        if (Message.Msg == MM_JOY1MOVE || Message.Msg == MM_JOY1BUTTONDOWN ||
            Message.Msg == MM_JOY1BUTTONUP)
            Seen.push_back(Message);
        FWindows.DefaultHandler(Window, Message);
    }
    void Paint(TCanvas&) override {}
    void MenuCommand(uint32_t) override {}
    void CloseRequested() override {}
    std::vector<TAccessibleLabel> AccessibleLabels() override { return {}; }

    std::vector<TMessage> Seen;

private:
    TWin32Windows& FWindows;
};

class Win32Joystick : public ::testing::Test {
protected:
    void SetUp() override {
        KIVREL_REQUIRE_DISPLAY();
        Windows.SetJoystick(&Joystick);
        TWindowSpec Spec;
        Spec.Caption = "Kivrel";
        Spec.Bounds = Bounds(0, 0, 200, 200);
        Spec.MainWindow = true;
        Window = Windows.CreateNativeWindow(Spec, Sink);
        Joystick.WatchPad([this](bool Taken) { Watched.push_back(Taken); });
    }
    void TearDown() override {
        if (Window != 0) {
            Joystick.JoyReleaseCapture(JOYSTICKID1);
            Windows.DestroyNativeWindow(Window);
        }
    }
    uint32_t Capture() {
        return Joystick.JoySetCapture(Window, JOYSTICKID1, JoyCapturePeriod, true);
    }
    // As the system's capture posts them.
    void SystemPost(uint32_t Msg, uintptr_t WParam, uint32_t X, uint32_t Y) {
        ::PostMessageW(reinterpret_cast<HWND>(Window), Msg, WParam,
                       static_cast<LPARAM>(JoyLParam(X, Y)));
    }
    bool SeenCount(size_t N) {
        return WaitFor([&] { return Sink.Seen.size() >= N; });
    }
    // Lets Ticks more of the source's readings or tries go by.
    bool Pass(int Ticks) {
        const size_t Start = Api.Tries.size() + static_cast<size_t>(Api.Reads);
        return WaitFor([&] {
            return Api.Tries.size() + static_cast<size_t>(Api.Reads) >=
                   Start + static_cast<size_t>(Ticks);
        });
    }

    TFakeWinmm Api;
    TWinmmJoystick Joystick{Api};
    TWin32Windows Windows;
    TJoySink Sink{Windows};
    THandle Window = 0;
    std::vector<bool> Watched;
};

TEST_F(Win32Joystick, NoPadTriesTheCaptureEvery500msUntilOneIsPlugged) {
    EXPECT_EQ(Capture(), Unplugged);
    EXPECT_EQ(Watched, std::vector<bool>{false});
    EXPECT_FALSE(Joystick.PadTaken());
    EXPECT_TRUE(Joystick.CaptureWanted());
    ASSERT_TRUE(WaitFor([&] { return Api.Tries.size() >= 4; }));
    // Nothing is read, nothing delivered, and the tries keep their pace.
    EXPECT_EQ(Api.Reads, 0);
    EXPECT_TRUE(Sink.Seen.empty());
    for (size_t I = 1; I < Api.Tries.size(); ++I)
        EXPECT_GE(Api.Tries[I].At - Api.Tries[I - 1].At, 400u) << "try " << I;

    Api.CaptureResult = 0;  // plugged in
    ASSERT_TRUE(WaitFor([&] { return Joystick.PadTaken(); }));
    EXPECT_EQ(Watched, (std::vector<bool>{false, true}));
    // Every try is the capture the window asked for.
    for (const TFakeWinmm::TCapture& C : Api.Tries) {
        EXPECT_EQ(C.Window, Window);
        EXPECT_EQ(C.JoyId, 0u);
        EXPECT_EQ(C.PeriodMs, 30u);
        EXPECT_TRUE(C.Changed);
    }
    // Taken, it is not tried again; the pad is only looked at.
    const size_t Tries = Api.Tries.size();
    ASSERT_TRUE(Pass(2));
    EXPECT_EQ(Api.Tries.size(), Tries);

    SystemPost(MM_JOY1MOVE, 0, 0x8000, 0);
    ASSERT_TRUE(SeenCount(1));
    EXPECT_EQ(JoyDirection(Sink.Seen[0]), 0);

    Joystick.JoyReleaseCapture(JOYSTICKID1);
    EXPECT_FALSE(Api.Held);
    EXPECT_FALSE(Joystick.CaptureWanted());
    EXPECT_EQ(Watched, (std::vector<bool>{false, true, false}));  // released: no pad open
}

TEST_F(Win32Joystick, UnpluggedWithButton1HeldIsTriedAgainAndTheHeldButtonTypesNothing) {
    Api.CaptureResult = 0;
    ASSERT_EQ(Capture(), 0u);
    EXPECT_EQ(Watched, (std::vector<bool>{false, true}));

    Api.ReadResult = Parms;  // unplugged: the reading fails, a capture too
    Api.CaptureResult = Unplugged;
    ASSERT_TRUE(WaitFor([&] { return !Joystick.PadTaken(); }));
    EXPECT_FALSE(Api.Held);  // the dead capture let go
    EXPECT_EQ(Watched, (std::vector<bool>{false, true, false}));
    const size_t Tries = Api.Tries.size();
    ASSERT_TRUE(WaitFor([&] { return Api.Tries.size() >= Tries + 2; }));
    EXPECT_TRUE(Sink.Seen.empty());

    // Back, with button 1 still down.
    Api.Reading.Buttons = JOY_BUTTON1;
    Api.ReadResult = 0;
    Api.CaptureResult = 0;
    ASSERT_TRUE(WaitFor([&] { return Joystick.PadTaken(); }));
    EXPECT_EQ(Watched, (std::vector<bool>{false, true, false, true}));
    SystemPost(MM_JOY1BUTTONDOWN, 0x101, 0x8000, 0x8000);  // the capture's first look
    SystemPost(MM_JOY1MOVE, JOY_BUTTON1, 0xFFFF, 0x8000);
    ASSERT_TRUE(SeenCount(1));
    EXPECT_EQ(Sink.Seen[0].Msg, MM_JOY1MOVE);
    // Let go and pressed again: that press counts.
    SystemPost(MM_JOY1BUTTONUP, 0x100, 0xFFFF, 0x8000);
    SystemPost(MM_JOY1BUTTONDOWN, 0x101, 0xFFFF, 0x8000);
    ASSERT_TRUE(SeenCount(3));
    EXPECT_EQ(Sink.Seen[2].Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(Sink.Seen[2].WParam, 0x101u);
}

TEST_F(Win32Joystick, TheHatChoosesTheEightDirectionsAndCentredTheStickCountsAgain) {
    Api.CaptureResult = 0;
    Api.Pov = true;
    ASSERT_EQ(Capture(), 0u);
    EXPECT_TRUE(Joystick.ReadsHat());
    // Hundredths of a degree clockwise from up; a hat between two steps
    // goes to the nearer.
    const struct {
        uint32_t Pov;
        TDirection Direction;
    } Cases[] = {{0, 0},     {4500, 1},  {9000, 2},  {13500, 3}, {18000, 4},
                 {22500, 5}, {27000, 6}, {31500, 7}, {35900, 0}, {8000, 2}};
    for (const auto& Case : Cases) {
        Api.Reading.Pov = Case.Pov;
        Api.Reading.X = 0;  // the stick, pushed left, does not count
        ASSERT_TRUE(WaitFor([&] {
            return !Sink.Seen.empty() && JoyDirection(Sink.Seen.back()) == Case.Direction;
        })) << "hat " << Case.Pov;
        EXPECT_EQ(Sink.Seen.back().Msg, MM_JOY1MOVE);
    }
    // A still hat posts nothing more.
    const size_t Moves = Sink.Seen.size();
    ASSERT_TRUE(Pass(5));
    EXPECT_EQ(Sink.Seen.size(), Moves);
    // The capture's own messages carry the hat while it is pressed.
    SystemPost(MM_JOY1MOVE, 0, 0, 0x8000);
    SystemPost(MM_JOY1BUTTONDOWN, 0x101, 0, 0x8000);
    ASSERT_TRUE(SeenCount(Moves + 2));
    EXPECT_EQ(JoyDirection(Sink.Seen[Moves]), 2);
    EXPECT_EQ(JoyDirection(Sink.Seen[Moves + 1]), 2);

    // Centred: the stick's own place, left.
    Api.Reading.Pov = 0xFFFF;
    ASSERT_TRUE(SeenCount(Moves + 3));
    EXPECT_EQ(JoyDirection(Sink.Seen[Moves + 2]), 6);
    SystemPost(MM_JOY1MOVE, 0, 0x8000, 0xFFFF);
    ASSERT_TRUE(SeenCount(Moves + 4));
    EXPECT_EQ(JoyDirection(Sink.Seen[Moves + 3]), 4);
}

TEST_F(Win32Joystick, WithoutAHatNothingIsReadButTheSlowLook) {
    Api.CaptureResult = 0;
    ASSERT_EQ(Capture(), 0u);
    EXPECT_FALSE(Joystick.ReadsHat());
    Api.Reading.Pov = 9000;  // whatever the driver answers
    const DWORD Start = ::GetTickCount();
    const int Reads = Api.Reads;
    ASSERT_TRUE(WaitFor([&] { return Api.Reads >= Reads + 3; }));
    const DWORD Elapsed = ::GetTickCount() - Start;
    // At most one look per 500 ms (timers come late under load, never early).
    EXPECT_LE(Api.Reads - Reads, static_cast<int>(Elapsed / 400) + 1);
    EXPECT_TRUE(Sink.Seen.empty());
}

TEST_F(Win32Joystick, AHandleThatIsNoWindowIsNotTriedAgain) {
    const THandle NoWindow = 0x1234;
    EXPECT_EQ(Joystick.JoySetCapture(NoWindow, JOYSTICKID1, JoyCapturePeriod, true), Unplugged);
    EXPECT_FALSE(Joystick.CaptureWanted());
    EXPECT_EQ(Watched, std::vector<bool>{false});  // as it was when watched: no pad
}

}  // namespace
}  // namespace kivrel
