// A keyboard for the tests and benchmarks: answers layout lookups from a
// layout of its choosing and records every key event instead of sending it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "keyboard/KeyboardSystem.h"

namespace kivrel {

struct TKeyEvent {
    uint8_t VirtualKey = 0;
    uint8_t ScanCode = 0;
    uint32_t Flags = 0;
    uintptr_t ExtraInfo = 0;

    bool IsRelease() const noexcept { return (Flags & 0x0002) != 0; }
    friend bool operator==(const TKeyEvent&, const TKeyEvent&) = default;
};

class TRecordingKeyboard : public TKeyboardSystem {
public:
    using TLookup = std::function<int16_t(char)>;

    // Lookups go to Lookup; without one, to the built-in US layout.
    TRecordingKeyboard();
    explicit TRecordingKeyboard(TLookup Lookup);

    int16_t VkKeyScanA(char Ch) override;
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                    uintptr_t ExtraInfo) override;

    std::vector<TKeyEvent> Events;  // every event, in order
    std::vector<char> Lookups;      // every character looked up, in order

private:
    TLookup FLookup;
};

}  // namespace kivrel
