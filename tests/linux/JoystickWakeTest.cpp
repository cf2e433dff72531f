// The Qt backend's joystick capture against SDL's virtual pad with a
// device node: what reaches the window, and when the pad is read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <vector>

#include "QtBackend.h"
#include "QtWait.h"
#include "RecordingKeyboard.h"
#include "VirtualPad.h"

namespace kivrel {
namespace {

using test::TVirtualPad;
using test::WaitFor;

// A window that keeps the joystick messages it is sent, with the number of
// readings the backend had made when each arrived.
class TRecordingSink : public TNativeWindowSink {
public:
    explicit TRecordingSink(const TQtBackend& Backend) : FBackend(Backend) {}
    void DispatchMessage(THandle, TMessage& Message) override {
        if (Message.Msg == MM_JOY1MOVE || Message.Msg == MM_JOY1BUTTONDOWN)
            Messages.push_back({Message, FBackend.JoystickPolls()});
    }
    void Paint(TCanvas&) override {}
    void MenuCommand(uint32_t) override {}
    void CloseRequested() override {}
    std::vector<TAccessibleLabel> AccessibleLabels() override { return {}; }

    struct TSeen {
        TMessage Message;
        uint64_t Polls;
    };
    std::vector<TSeen> Messages;

private:
    const TQtBackend& FBackend;
};

class JoystickWake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        Backend = std::make_unique<TQtBackend>(&Keys);
        Sink = std::make_unique<TRecordingSink>(*Backend);
        TWindowSpec Spec;
        Spec.Caption = "Kivrel";
        Spec.Bounds = TRect{0, 0, 200, 200};
        Window = Backend->CreateNativeWindow(Spec, *Sink);
    }
    void TearDown() override {
        if (Backend) {
            Backend->JoyReleaseCapture(0);
            Backend->DestroyNativeWindow(Window);
        }
        Pad.reset();
        Backend.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void Plug(TVirtualPad::TShape Shape = {}) {
        Pad = std::make_unique<TVirtualPad>(Shape);
        ASSERT_TRUE(Pad->Ok()) << Pad->Error();
    }
    void Capture() { ASSERT_EQ(Backend->JoySetCapture(Window, 0, 30, true), 0u); }
    // Still after the first reading: the backend waits for the pad.
    bool Asleep() {
        return WaitFor([&] { return Backend->JoystickAwaitsInput(); }, 2000) &&
               Backend->JoystickPollInterval() == 0;
    }
    // Nothing read and nothing delivered for a second.
    void ExpectQuietForASecond() {
        const uint64_t Polls = Backend->JoystickPolls();
        const size_t Seen = Sink->Messages.size();
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(Backend->JoystickPolls(), Polls) << "the pad was read while nothing happened";
        EXPECT_EQ(Sink->Messages.size(), Seen);
    }
    bool Delivered(size_t Count) {
        return WaitFor([&] { return Sink->Messages.size() >= Count; }, 5000);
    }

    TRecordingKeyboard Keys;
    std::unique_ptr<TQtBackend> Backend;
    std::unique_ptr<TRecordingSink> Sink;
    THandle Window = 0;
    std::unique_ptr<TVirtualPad> Pad;
};

TEST_F(JoystickWake, AStillPadIsNotReadAndItsFirstInputIsReadAtOnce) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    ExpectQuietForASecond();

    // A move after the long still spell: the reading it wakes delivers it.
    const uint64_t Before = Backend->JoystickPolls();
    Pad->Stick(32767, 0);
    ASSERT_TRUE(Delivered(1));
    ASSERT_EQ(Sink->Messages.size(), 1u);
    EXPECT_EQ(Sink->Messages[0].Message.Msg, MM_JOY1MOVE);
    EXPECT_EQ(Sink->Messages[0].Message.LParam, JoyLParam(65535, 32768));
    EXPECT_EQ(Sink->Messages[0].Polls, Before + 1) << "not the first reading after the input";
    // Then the period's timer, until a period passes without input.
    ASSERT_TRUE(Asleep());
    EXPECT_EQ(Sink->Messages.size(), 1u) << "a stick held still reports nothing more";
}

TEST_F(JoystickWake, APressWhileStillIsOneButtonDownAndTheReleaseNothing) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    const uint64_t Before = Backend->JoystickPolls();
    Pad->Button(0, true);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(Sink->Messages[0].Message.Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(Sink->Messages[0].Message.WParam, JOY_BUTTON1 | 0x100u);
    EXPECT_EQ(Sink->Messages[0].Polls, Before + 1);
    // Held: asleep again, no repeat.
    ASSERT_TRUE(Asleep());
    ExpectQuietForASecond();
    // The release wakes a reading, which delivers nothing.
    const uint64_t AtRelease = Backend->JoystickPolls();
    Pad->Button(0, false);
    ASSERT_TRUE(WaitFor([&] { return Backend->JoystickPolls() > AtRelease; }));
    ASSERT_TRUE(Asleep());
    EXPECT_EQ(Sink->Messages.size(), 1u);
    // A new press is a new message.
    Pad->Button(0, true);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(Sink->Messages[1].Message.Msg, MM_JOY1BUTTONDOWN);
}

TEST_F(JoystickWake, WhileThePadReportsEveryPeriodSeesItsChanges) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    // A stick swept through the eight directions and back, each position
    // held for a reading: every one arrives, in order, once.
    static const Sint16 Sweep[][2] = {{0, -32768},    {32767, -32768}, {32767, 0},
                                      {32767, 32767}, {0, 32767},      {-32768, 32767},
                                      {-32768, 0},    {-32768, -32768}, {0, 0}};
    for (const auto& P : Sweep) {
        const uint64_t Polls = Backend->JoystickPolls();
        Pad->Stick(P[0], P[1]);
        ASSERT_TRUE(WaitFor([&] { return Backend->JoystickPolls() > Polls; }));
        EXPECT_EQ(Backend->JoystickPollInterval(), 30) << "moving: read every period";
    }
    ASSERT_TRUE(Asleep());
    std::vector<TDirection> Got;
    for (const auto& S : Sink->Messages) Got.push_back(JoyDirection(S.Message));
    EXPECT_EQ(Got, (std::vector<TDirection>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
}

TEST_F(JoystickWake, APadWithoutANodeIsReadEveryPeriod) {
    Plug({.Node = false});
    Capture();
    const uint64_t Polls = Backend->JoystickPolls();
    ASSERT_TRUE(WaitFor([&] { return Backend->JoystickPolls() >= Polls + 5; }));
    EXPECT_FALSE(Backend->JoystickAwaitsInput());
    EXPECT_EQ(Backend->JoystickPollInterval(), 30);
    Pad->Stick(0, 32767);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(JoyDirection(Sink->Messages[0].Message), 4);
}

TEST_F(JoystickWake, UnpluggedThePadIsLetGoAndLookedForAgain) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    Pad->Unplug();
    ASSERT_TRUE(WaitFor([&] { return Backend->JoystickPollInterval() == 500; }))
        << "the ended node did not hand over to the look for a pad";
    EXPECT_FALSE(Backend->JoystickAwaitsInput());
    Plug();
    ASSERT_TRUE(WaitFor([&] { return Backend->JoystickAwaitsInput(); }))
        << "the pad plugged in again was not taken";
    Pad->Stick(-32768, 0);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(JoyDirection(Sink->Messages[0].Message), 6);
}

TEST_F(JoystickWake, NothingArrivesAfterTheRelease) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    Pad->Button(0, true);
    Backend->JoyReleaseCapture(0);  // the reading it woke may be queued
    EXPECT_FALSE(Backend->JoystickAwaitsInput());
    EXPECT_EQ(Backend->JoystickPollInterval(), 0);
    Pad->Stick(32767, 32767);
    ExpectQuietForASecond();
    EXPECT_TRUE(Sink->Messages.empty());
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
