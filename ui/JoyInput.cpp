/*
 * Unpacks joystick messages into axes and buttons, and maps the stick position to one of eight
 * directions or the centre.
 */
#include "ui/JoyInput.h"

namespace kivrel {

void DecodeJoyMessage(const TMessage& Message, int32_t& X, int32_t& Y, bool& Button1,
                      bool& Button2, bool& Button3, bool& Button4) noexcept {
    // Narrowing first drops the sign extension of a 64-bit lParam, so Y stays within 0 to 65535.
    const auto L = static_cast<uint32_t>(Message.LParam);
    X = static_cast<int32_t>(L & 0xFFFF);
    Y = static_cast<int32_t>(L >> 16);
    const auto W = static_cast<uint32_t>(Message.WParam);
    Button1 = (W & JOY_BUTTON1) != 0;
    Button2 = (W & JOY_BUTTON2) != 0;
    Button3 = (W & JOY_BUTTON3) != 0;
    Button4 = (W & JOY_BUTTON4) != 0;
}

TDirection JoyDirection(const TMessage& Message) noexcept {
    int32_t X = 0, Y = 0;
    bool B1 = false, B2 = false, B3 = false, B4 = false;
    DecodeJoyMessage(Message, X, Y, B1, B2, B3, B4);
    // Bands at 4/15 and 11/15 of the range: low, middle, high.
    constexpr int32_t L = 0x4444, H = 0xBBBB;
    const int Col = X < L ? 0 : (X < H ? 1 : 2);
    const int Row = Y < L ? 0 : (Y < H ? 1 : 2);
    // Rows follow Y: X 0xFFFF with Y 0 gives row 0, column 2, direction 1.
    static constexpr TDirection Table[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
    return Table[Row][Col];
}

}  // namespace kivrel
