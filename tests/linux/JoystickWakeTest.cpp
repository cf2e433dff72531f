// The SDL joystick driver against SDL's virtual pad with a device node,
// with no window: what it delivers, and when the pad is read (the pad
// counts its readings; the driver's clock, Qt's, tells how the next one
// is to come).
#include <SDL.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

#include "platform/qt/SdlJoystickSource.h"
#include "tests/linux/QtTestMain.h"
#include "tests/linux/QtWait.h"
#include "tests/linux/RecordingClock.h"
#include "tests/linux/VirtualPad.h"
#include "ui/JoyInput.h"

namespace kivrel {
namespace {

using test::TVirtualPad;
using test::WaitFor;

constexpr THandle Window = 0x1234;

// The one window there is: keeps the joystick messages delivered to it,
// with the number of readings the pad had had when each arrived.
class TRecordingDelivery : public TJoystickDelivery {
public:
    bool AcceptsJoystick(THandle W) override { return W == Window; }
    void DeliverJoystick(THandle W, const TMessage& Message) override {
        EXPECT_EQ(W, Window);
        if (Message.Msg == MM_JOY1MOVE || Message.Msg == MM_JOY1BUTTONDOWN)
            Messages.push_back({Message, Pad ? Pad->Reads() : 0});
    }

    struct TSeen {
        TMessage Message;
        uint64_t Reads;
    };
    std::vector<TSeen> Messages;
    const TVirtualPad* Pad = nullptr;
};

class JoystickWake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        Driver = std::make_unique<TSdlJoystickSource>(*Sink, Clock);
    }
    void TearDown() override {
        if (Driver) Driver->JoyReleaseCapture(0);
        Sink->Pad = nullptr;
        Pad.reset();
        Driver.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void Plug(TVirtualPad::TShape Shape = {}) {
        Pad = std::make_unique<TVirtualPad>(Shape);
        Sink->Pad = Pad.get();
        ASSERT_TRUE(Pad->Ok()) << Pad->Error();
    }
    void Capture() { ASSERT_EQ(Driver->JoySetCapture(Window, 0, 30, true), 0u); }
    // Still after the first reading: the driver waits for the pad.
    bool Asleep() { return WaitFor([&] { return Clock.AwaitsInput(); }, 2000); }
    // Nothing read and nothing delivered for a second.
    void ExpectQuietForASecond() {
        const uint64_t Reads = Pad->Reads();
        const size_t Seen = Sink->Messages.size();
        QElapsedTimer Elapsed;
        Elapsed.start();
        while (Elapsed.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(Pad->Reads(), Reads) << "the pad was read while nothing happened";
        EXPECT_EQ(Sink->Messages.size(), Seen);
    }
    bool Delivered(size_t Count) {
        return WaitFor([&] { return Sink->Messages.size() >= Count; }, 5000);
    }

    std::unique_ptr<TRecordingDelivery> Sink = std::make_unique<TRecordingDelivery>();
    test::TRecordingClock Clock;
    std::unique_ptr<TSdlJoystickSource> Driver;
    std::unique_ptr<TVirtualPad> Pad;
};

TEST_F(JoystickWake, AStillPadIsNotReadAndItsFirstInputIsReadAtOnce) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    ExpectQuietForASecond();

    // A move after the long still spell: the reading it wakes delivers it.
    const uint64_t Before = Pad->Reads();
    Pad->Stick(32767, 0);
    ASSERT_TRUE(Delivered(1));
    ASSERT_EQ(Sink->Messages.size(), 1u);
    EXPECT_EQ(Sink->Messages[0].Message.Msg, MM_JOY1MOVE);
    EXPECT_EQ(Sink->Messages[0].Message.LParam, JoyLParam(65535, 32768));
    EXPECT_EQ(Sink->Messages[0].Reads, Before + 1) << "not the first reading after the input";
    // Then the period's timer, until a period passes without input.
    ASSERT_TRUE(Asleep());
    EXPECT_EQ(Sink->Messages.size(), 1u) << "a stick held still reports nothing more";
}

TEST_F(JoystickWake, APressWhileStillIsOneButtonDownAndTheReleaseNothing) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    const uint64_t Before = Pad->Reads();
    Pad->Button(0, true);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(Sink->Messages[0].Message.Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(Sink->Messages[0].Message.WParam, JOY_BUTTON1 | 0x100u);
    EXPECT_EQ(Sink->Messages[0].Reads, Before + 1);
    // Held: asleep again, no repeat.
    ASSERT_TRUE(Asleep());
    ExpectQuietForASecond();
    // The release wakes a reading, which delivers nothing.
    const uint64_t AtRelease = Pad->Reads();
    Pad->Button(0, false);
    ASSERT_TRUE(WaitFor([&] { return Pad->Reads() > AtRelease; }));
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
        const uint64_t Reads = Pad->Reads();
        Pad->Stick(P[0], P[1]);
        ASSERT_TRUE(WaitFor([&] { return Pad->Reads() > Reads; }));
        EXPECT_EQ(Clock.Period(), 30) << "moving: read every period";
    }
    ASSERT_TRUE(Asleep());
    std::vector<TDirection> Got;
    for (const auto& S : Sink->Messages) Got.push_back(JoyDirection(S.Message));
    EXPECT_EQ(Got, (std::vector<TDirection>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
}

TEST_F(JoystickWake, APadWithoutANodeIsReadEveryPeriod) {
    Plug({.Node = false});
    Capture();
    const uint64_t Reads = Pad->Reads();
    ASSERT_TRUE(WaitFor([&] { return Pad->Reads() >= Reads + 5; }));
    EXPECT_FALSE(Clock.AwaitsInput());
    EXPECT_EQ(Clock.Period(), 30);
    Pad->Stick(0, 32767);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(JoyDirection(Sink->Messages[0].Message), 4);
}

TEST_F(JoystickWake, UnpluggedThePadIsLetGoAndLookedForAgain) {
    Plug();
    Capture();
    ASSERT_TRUE(Asleep());
    Pad->Unplug();
    ASSERT_TRUE(WaitFor([&] { return Clock.Period() == 500; }))
        << "the ended node did not hand over to the look for a pad";
    EXPECT_FALSE(Clock.AwaitsInput());
    Plug();
    ASSERT_TRUE(WaitFor([&] { return Clock.AwaitsInput(); }))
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
    Driver->JoyReleaseCapture(0);  // the reading it woke may be queued
    EXPECT_FALSE(Clock.AwaitsInput());
    EXPECT_EQ(Clock.Period(), 0);
    Pad->Stick(32767, 32767);
    ExpectQuietForASecond();
    EXPECT_TRUE(Sink->Messages.empty());
}

TEST_F(JoystickWake, OnlyJoystickOneForAWindowTheDeliveryTakesIsCaptured) {
    Plug();
    EXPECT_EQ(Driver->JoySetCapture(Window + 1, 0, 30, true), 165u);
    EXPECT_EQ(Driver->JoySetCapture(Window, 1, 30, true), 165u);
    EXPECT_FALSE(Clock.Running());
    EXPECT_FALSE(Driver->PadOpen()) << "the pad plugged in was taken";
    Pad->Button(0, true);
    ExpectQuietForASecond();
    EXPECT_TRUE(Sink->Messages.empty());
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    return kivrel::test::RunQtTests(argc, argv, kivrel::test::TQtPlatform::Offscreen);
}
