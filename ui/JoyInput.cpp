#include "ui/JoyInput.h"

namespace kivrel {

TJoyState DecodeJoyMessage(const TMessage& Message) noexcept {
    const auto Position = static_cast<uint32_t>(Message.LParam);
    const auto Buttons = static_cast<uint32_t>(Message.WParam);
    return {static_cast<int32_t>(Position & 0xFFFF), static_cast<int32_t>(Position >> 16),
            (Buttons & JOY_BUTTON1) != 0, (Buttons & JOY_BUTTON2) != 0,
            (Buttons & JOY_BUTTON3) != 0, (Buttons & JOY_BUTTON4) != 0};
}

TDirection JoyDirection(const TMessage& Message) noexcept {
    const TJoyState Stick = DecodeJoyMessage(Message);
    // Bands at 4/15 and 11/15 of the range: low, middle, high.
    constexpr int32_t Low = 0x4444, High = 0xBBBB;
    const int Col = Stick.X < Low ? 0 : (Stick.X < High ? 1 : 2);
    const int Row = Stick.Y < Low ? 0 : (Stick.Y < High ? 1 : 2);
    static constexpr TDirection Table[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
    return Table[Row][Col];
}

}  // namespace kivrel
