// The joystick layer against SDL's virtual joystick.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include "platform/qt/SdlJoystick.h"
#include "tests/linux/VirtualPad.h"

namespace kivrel {
namespace {

class SdlJoystickTest : public ::testing::Test {
protected:
    // The pad of the tests: a stick, no hat, unless a fixture says otherwise.
    virtual int Axes() const { return 2; }
    virtual int Hats() const { return 0; }
    void SetUp() override {
        SDL_VirtualJoystickDesc Desc{};
        Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        Desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        Desc.naxes = static_cast<Uint16>(Axes());
        Desc.nhats = static_cast<Uint16>(Hats());
        Desc.nbuttons = 4;
        Desc.name = "Kivrel test pad";
        const int Index = SDL_JoystickAttachVirtualEx(&Desc);
        ASSERT_GE(Index, 0) << SDL_GetError();
        Virtual = SDL_JoystickOpen(Index);
        ASSERT_NE(Virtual, nullptr) << SDL_GetError();
        DeviceIndex = Index;
    }
    void TearDown() override {
        if (Virtual) SDL_JoystickClose(Virtual);
        SDL_JoystickDetachVirtual(DeviceIndex);
    }
    void Stick(Sint16 X, Sint16 Y) {
        SDL_JoystickSetVirtualAxis(Virtual, 0, X);
        SDL_JoystickSetVirtualAxis(Virtual, 1, Y);
    }
    void Button(int N, bool Down) { SDL_JoystickSetVirtualButton(Virtual, N, Down ? 1 : 0); }
    void Hat(Uint8 Value) { SDL_JoystickSetVirtualHat(Virtual, 0, Value); }
    // The one move the last change gave, as a direction.
    TDirection MovedTo() {
        const auto M = Joy.Poll();
        if (M.size() != 1 || M[0].Msg != MM_JOY1MOVE) {
            ADD_FAILURE() << M.size() << " messages instead of one move";
            return -2;
        }
        return JoyDirection(M[0]);
    }

    TSdlJoystick Joy;  // first: SDL is up before the virtual pad is attached
    SDL_Joystick* Virtual = nullptr;
    int DeviceIndex = -1;
};

TEST_F(SdlJoystickTest, MovesAreReportedOnceWithThePositionInLParam) {
    ASSERT_TRUE(Joy.Capture(true));
    EXPECT_TRUE(Joy.Poll().empty());  // centred, as at the start

    Stick(-32768, 32767);  // left and down
    auto M = Joy.Poll();
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(M[0].Msg, MM_JOY1MOVE);
    EXPECT_EQ(M[0].LParam, JoyLParam(0, 65535));
    EXPECT_EQ(JoyDirection(M[0]), 5);
    EXPECT_TRUE(Joy.Poll().empty()) << "a stick held still reports nothing";

    // Within the threshold: nothing; beyond it: a move.
    Stick(-32768 + TSdlJoystick::MoveThreshold, 32767);
    EXPECT_TRUE(Joy.Poll().empty());
    Stick(0, 0);
    M = Joy.Poll();
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(M[0].LParam, JoyLParam(32768, 32768));
    EXPECT_EQ(JoyDirection(M[0]), -1);
}

TEST_F(SdlJoystickTest, PressesCarryTheHeldButtonsAndTheirChangeBit) {
    ASSERT_TRUE(Joy.Capture(true));
    Button(0, true);
    auto M = Joy.Poll();
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(M[0].Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(M[0].WParam, JOY_BUTTON1 | 0x100u);
    EXPECT_TRUE(Joy.Poll().empty()) << "a held button is one press";

    // Button 2 while 1 is held: both held bits, the change bit of 2.
    Button(1, true);
    Stick(32767, 0);
    M = Joy.Poll();
    ASSERT_EQ(M.size(), 2u);
    EXPECT_EQ(M[0].Msg, MM_JOY1MOVE);
    EXPECT_EQ(M[1].Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(M[1].WParam, JOY_BUTTON1 | JOY_BUTTON2 | 0x200u);
    EXPECT_EQ(M[1].LParam, JoyLParam(65535, 32768));
    const TJoyState S = DecodeJoyMessage(M[1]);
    EXPECT_TRUE(S.Button1 && S.Button2 && !S.Button3 && !S.Button4);

    // Releases report nothing; a fresh press of 4 does.
    Button(0, false);
    Button(1, false);
    EXPECT_TRUE(Joy.Poll().empty());
    Button(3, true);
    M = Joy.Poll();
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(M[0].WParam, JOY_BUTTON4 | 0x800u);
}

TEST_F(SdlJoystickTest, NothingArrivesAfterTheRelease) {
    ASSERT_TRUE(Joy.Capture(true));
    Joy.Release();
    Stick(32767, 32767);
    Button(0, true);
    EXPECT_TRUE(Joy.Poll().empty());
    EXPECT_FALSE(Joy.Opened());
    // Not captured any more: a later change is not reported either.
    Stick(0, 0);
    EXPECT_TRUE(Joy.Poll().empty());
}

TEST_F(SdlJoystickTest, EveryPollReportsAMoveWithoutChangedOnly) {
    ASSERT_TRUE(Joy.Capture(false));
    EXPECT_EQ(Joy.Poll().size(), 1u);
    EXPECT_EQ(Joy.Poll().size(), 1u);
}

// The D-pad of most pads: hat 0, on a pad with no stick and on one with both.
class SdlHatOnlyTest : public SdlJoystickTest {
protected:
    int Axes() const override { return 0; }
    int Hats() const override { return 1; }
};
class SdlStickAndHatTest : public SdlJoystickTest {
protected:
    int Hats() const override { return 1; }
};

constexpr struct {
    Uint8 Hat;
    TDirection Direction;
    uint32_t X, Y;
} HatCases[] = {
    {SDL_HAT_UP, 0, 0x8000, 0},           {SDL_HAT_RIGHTUP, 1, 0xFFFF, 0},
    {SDL_HAT_RIGHT, 2, 0xFFFF, 0x8000},   {SDL_HAT_RIGHTDOWN, 3, 0xFFFF, 0xFFFF},
    {SDL_HAT_DOWN, 4, 0x8000, 0xFFFF},    {SDL_HAT_LEFTDOWN, 5, 0, 0xFFFF},
    {SDL_HAT_LEFT, 6, 0, 0x8000},         {SDL_HAT_LEFTUP, 7, 0, 0},
};

TEST_F(SdlHatOnlyTest, TheHatChoosesTheEightDirectionsAndTheCentreWhenReleased) {
    ASSERT_TRUE(Joy.Capture(true));
    EXPECT_TRUE(Joy.Poll().empty()) << "no stick and a centred hat: the centre";
    for (const auto& C : HatCases) {
        SCOPED_TRACE(C.Direction);
        Hat(C.Hat);
        const auto M = Joy.Poll();
        ASSERT_EQ(M.size(), 1u);
        EXPECT_EQ(M[0].Msg, MM_JOY1MOVE);
        EXPECT_EQ(M[0].LParam, JoyLParam(C.X, C.Y));
        EXPECT_EQ(JoyDirection(M[0]), C.Direction);
        EXPECT_TRUE(Joy.Poll().empty()) << "a hat held is one move";
        Hat(SDL_HAT_CENTERED);
        EXPECT_EQ(MovedTo(), -1);
    }
    // A press while the hat is held carries the hat's position.
    Hat(SDL_HAT_LEFT);
    Button(0, true);
    const auto M = Joy.Poll();
    ASSERT_EQ(M.size(), 2u);
    EXPECT_EQ(M[1].Msg, MM_JOY1BUTTONDOWN);
    EXPECT_EQ(M[1].LParam, JoyLParam(0, 0x8000));
}

TEST_F(SdlStickAndHatTest, TheHatStandsForTheStickWhilePressedAndTheStickCountsOnRelease) {
    ASSERT_TRUE(Joy.Capture(true));
    Stick(32767, 0);  // right
    EXPECT_EQ(MovedTo(), 2);
    Hat(SDL_HAT_UP);
    EXPECT_EQ(MovedTo(), 0);
    Stick(-32768, 32767);  // the stick moves while the hat is pressed: the hat decides
    EXPECT_TRUE(Joy.Poll().empty());
    Hat(SDL_HAT_CENTERED);
    EXPECT_EQ(MovedTo(), 5) << "released: back to where the stick is";
    Stick(0, 0);
    EXPECT_EQ(MovedTo(), -1);
    Hat(SDL_HAT_LEFTDOWN);
    EXPECT_EQ(MovedTo(), 5);
    Hat(SDL_HAT_CENTERED);
    EXPECT_EQ(MovedTo(), -1);
}

// The pad's device node tells of its input; without one, every poll must look.
bool Readable(int Fd) {
    pollfd P{Fd, POLLIN, 0};
    return poll(&P, 1, 0) == 1 && (P.revents & POLLIN);
}

TEST(SdlJoystickNode, TheNodeTellsOfInputUntilItIsTakenAndEndsWithThePad) {
    TSdlJoystick Joy;
    test::TVirtualPad Pad;
    ASSERT_TRUE(Pad.Ok()) << Pad.Error();
    ASSERT_TRUE(Joy.Capture(true));
    ASSERT_GE(Joy.WakeFd(), 0);
    EXPECT_FALSE(Joy.TakeInput()) << "nothing reported yet";
    EXPECT_FALSE(Readable(Joy.WakeFd()));

    Pad.Stick(32767, 0);
    Pad.Button(2, true);
    EXPECT_TRUE(Readable(Joy.WakeFd()));
    EXPECT_TRUE(Joy.TakeInput());
    EXPECT_FALSE(Readable(Joy.WakeFd())) << "taken: empty again";
    EXPECT_FALSE(Joy.TakeInput());
    // The node only wakes; the state still comes from SDL.
    const auto M = Joy.Poll();
    ASSERT_EQ(M.size(), 2u);
    EXPECT_EQ(M[0].LParam, JoyLParam(65535, 32768));
    EXPECT_EQ(M[1].WParam, JOY_BUTTON3 | 0x400u);

    // Unplugged: the ended node is let go and input is assumed, so that the
    // caller polls and finds the pad gone.
    Pad.Unplug();
    EXPECT_TRUE(Joy.TakeInput());
    EXPECT_EQ(Joy.WakeFd(), -1);
    EXPECT_TRUE(Joy.Poll().empty());
    EXPECT_FALSE(Joy.Opened());
}

TEST(SdlJoystickNode, WithoutANodeThereIsAlwaysInputToLookFor) {
    TSdlJoystick Joy;
    test::TVirtualPad Pad({.Node = false});
    ASSERT_TRUE(Pad.Ok()) << Pad.Error();
    ASSERT_TRUE(Joy.Capture(true));
    EXPECT_EQ(Joy.WakeFd(), -1);
    EXPECT_TRUE(Joy.TakeInput());
    EXPECT_TRUE(Joy.TakeInput());
    Joy.Release();
    EXPECT_EQ(Joy.WakeFd(), -1);
}

TEST(SdlJoystickPlug, APadPluggedInLaterIsOpenedOnTheNextPoll) {
    TSdlJoystick Joy;
    EXPECT_FALSE(Joy.Capture(true));  // no pad: the capture still stands
    EXPECT_TRUE(Joy.Poll().empty());

    SDL_VirtualJoystickDesc Desc{};
    Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    Desc.naxes = 2;
    Desc.nbuttons = 4;
    const int Index = SDL_JoystickAttachVirtualEx(&Desc);
    ASSERT_GE(Index, 0) << SDL_GetError();
    SDL_Joystick* Pad = SDL_JoystickOpen(Index);
    SDL_JoystickSetVirtualButton(Pad, 0, 1);  // held when plugged: no press
    EXPECT_TRUE(Joy.Poll().empty());
    EXPECT_TRUE(Joy.Opened());
    SDL_JoystickSetVirtualButton(Pad, 0, 0);
    SDL_JoystickSetVirtualButton(Pad, 2, 1);
    const auto M = Joy.Poll();
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(M[0].WParam, JOY_BUTTON3 | 0x400u);

    // Unplugged: let go; nothing more.
    SDL_JoystickClose(Pad);
    SDL_JoystickDetachVirtual(Index);
    EXPECT_TRUE(Joy.Poll().empty());
    EXPECT_FALSE(Joy.Opened());
}

}  // namespace
}  // namespace kivrel
