#include <gtest/gtest.h>

#include "ui/JoyInput.h"

using namespace kivrel;

namespace {

TMessage Move(uint32_t X, uint32_t Y, uintptr_t Buttons = 0) {
    return {MM_JOY1MOVE, Buttons, JoyLParam(X, Y), 0};
}

struct TDirCase {
    uint32_t X, Y;
    TDirection Want;
};

class JoyDirections : public ::testing::TestWithParam<TDirCase> {};

TEST_P(JoyDirections, ClassifyThePosition) {
    const TDirCase& C = GetParam();
    EXPECT_EQ(JoyDirection(Move(C.X, C.Y)), C.Want) << C.X << "," << C.Y;
    // The buttons held while moving play no part.
    EXPECT_EQ(JoyDirection(Move(C.X, C.Y, 0xF0F)), C.Want);
}

// The cases sit on both sides of each threshold. On either axis 17475 is still left or up, 17476
// to 48058 is the middle, and 48059 starts right or down. Y grows downwards, so (32768, 0) is up.
INSTANTIATE_TEST_SUITE_P(
    Joystick, JoyDirections,
    ::testing::Values(TDirCase{32768, 32768, -1}, TDirCase{0, 0, 7}, TDirCase{65535, 65535, 3},
                      TDirCase{0, 65535, 5}, TDirCase{65535, 0, 1}, TDirCase{32768, 0, 0},
                      TDirCase{32768, 65535, 4}, TDirCase{0, 32768, 6}, TDirCase{65535, 32768, 2},
                      TDirCase{17475, 32768, 6}, TDirCase{17476, 32768, -1},
                      TDirCase{48058, 32768, -1}, TDirCase{48059, 32768, 2},
                      TDirCase{32768, 17475, 0}, TDirCase{32768, 17476, -1},
                      TDirCase{32768, 48058, -1}, TDirCase{32768, 48059, 4},
                      TDirCase{17475, 17475, 7}, TDirCase{48059, 17475, 1}));

TEST(Joystick, DecodeReadsTheUnsignedAxesAndTheHeldButtons) {
    TMessage All{MM_JOY1BUTTONDOWN, 0, static_cast<intptr_t>(static_cast<int32_t>(0xFFFFFFFF)), 0};
    TJoyState S = DecodeJoyMessage(All);
    EXPECT_EQ(S.X, 65535);
    EXPECT_EQ(S.Y, 65535);
    EXPECT_FALSE(S.Button1 || S.Button2 || S.Button3 || S.Button4);

    // Button 2 pressed while 1 is held: the held bits, not the change bits.
    TMessage Press{MM_JOY1BUTTONDOWN, JOY_BUTTON1 | JOY_BUTTON2 | 0x200, JoyLParam(1, 2), 0};
    S = DecodeJoyMessage(Press);
    EXPECT_EQ(S.X, 1);
    EXPECT_EQ(S.Y, 2);
    EXPECT_TRUE(S.Button1);
    EXPECT_TRUE(S.Button2);
    EXPECT_FALSE(S.Button3);
    EXPECT_FALSE(S.Button4);

    // Only the change bits: nothing is held.
    TMessage Changes{MM_JOY1BUTTONDOWN, 0xF00, 0, 0};
    S = DecodeJoyMessage(Changes);
    EXPECT_FALSE(S.Button1 || S.Button2 || S.Button3 || S.Button4);

    TMessage Four{MM_JOY1BUTTONDOWN, JOY_BUTTON4 | 0x800, 0, 0};
    S = DecodeJoyMessage(Four);
    EXPECT_FALSE(S.Button1 || S.Button2 || S.Button3);
    EXPECT_TRUE(S.Button4);
}

TEST(Joystick, OnlyTheLow32BitsOfTheParametersCount) {
    TMessage M{MM_JOY1MOVE, 0, JoyLParam(0, 0), 0};
    // The extra bits lie above the low 32 and exist only where intptr_t is wider than that.
    if (sizeof(intptr_t) > 4) M.LParam = static_cast<intptr_t>(0x1234'0000'0000ULL) | M.LParam;
    EXPECT_EQ(JoyDirection(M), 7);
}

}  // namespace
