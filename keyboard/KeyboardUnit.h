// Keystroke synthesis: one keystroke as a virtual key plus modifiers, the
// character-to-key lookup and the injection of one keystroke.
#pragma once

#include <cstdint>

namespace kivrel {

// One keystroke to inject: the key and the modifiers held around it.
struct TKeyStroke {
    int32_t VirtualKey = 0;  // only 0..255 can be sent
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool Kana = false;

    friend bool operator==(const TKeyStroke&, const TKeyStroke&) = default;
};

// The key and modifiers with which the installed keyboard's layout types
// the one-byte character Ch. Throws ERangeError when no key types it; then
// nothing is written.
void CharToKey(char Ch, int32_t& VirtualKey, bool& Shift, bool& Ctrl, bool& Alt,
               bool& Kana);

// Sends ten key events: Shift, Ctrl, Kana, Alt each pressed or released as
// its flag says, VirtualKey pressed and released, then Alt, Kana, Ctrl,
// Shift released. With VirtualKey outside 0..255 the key itself is not sent
// and ERangeError is thrown after the four releases.
void SendKey(int32_t VirtualKey, bool Shift, bool Ctrl, bool Alt, bool Kana);

}  // namespace kivrel
