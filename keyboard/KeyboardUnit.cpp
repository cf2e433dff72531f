#include "keyboard/KeyboardUnit.h"

#include <exception>
#include <stdexcept>

#include "base/SysUtils.h"
#include "keyboard/KeyboardSystem.h"
#include "keyboard/UnitVK.h"

namespace kivrel {

namespace {

TKeyboardSystem& Keyboard() {
    TKeyboardSystem* K = KeyboardSystem();
    // A program error, not a user's: every program installs its keyboard
    // before it loads a key table.
    if (K == nullptr) throw std::logic_error("no keyboard installed");
    return *K;
}

void Event(TKeyboardSystem& K, int32_t Key, bool Press) {
    K.KeybdEvent(static_cast<uint8_t>(Key), 0, Press ? 0 : KEYEVENTF_KEYUP, 0);
}

}  // namespace

void CharToKey(char Ch, int32_t& VirtualKey, bool& Shift, bool& Ctrl, bool& Alt, bool& Kana) {
    const int16_t Answer = Keyboard().VkKeyScanA(Ch);
    if (Answer < 0) throw ERangeError();
    const auto Bits = static_cast<uint16_t>(Answer);
    VirtualKey = Bits & 0xFF;
    Shift = (Bits & 0x0100) != 0;
    Ctrl = (Bits & 0x0200) != 0;
    Alt = (Bits & 0x0400) != 0;
    Kana = (Bits & 0x0800) != 0;
}

void SendKey(int32_t VirtualKey, bool Shift, bool Ctrl, bool Alt, bool Kana) {
    TKeyboardSystem& K = Keyboard();
    const bool InRange = VirtualKey >= 0 && VirtualKey <= 255;
    std::exception_ptr Failure;
    try {
        Event(K, VK_SHIFT, Shift);
        Event(K, VK_CONTROL, Ctrl);
        Event(K, VK_KANA, Kana);
        Event(K, VK_MENU, Alt);
        if (InRange) {
            Event(K, VirtualKey, true);
            Event(K, VirtualKey, false);
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    // The releases run on every way out, each one even when an event before
    // it failed, so no modifier stays down; the first failure is reported.
    for (const int32_t Key : {VK_MENU, VK_KANA, VK_CONTROL, VK_SHIFT}) {
        try {
            Event(K, Key, false);
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
    }
    if (Failure) std::rethrow_exception(Failure);
    if (!InRange) throw ERangeError();
}

}  // namespace kivrel
