/*
 * Answers each lookup through the function held since construction and appends key events to a
 * list, which a test reads afterwards.
 */
#include "tests/support/RecordingKeyboard.h"

#include "keyboard/BuiltinLayouts.h"

namespace kivrel {

TRecordingKeyboard::TRecordingKeyboard()
    : FLookup([](char Ch) { return BuiltinVkKeyScan(TBuiltinLayout::US101, Ch); }) {}

TRecordingKeyboard::TRecordingKeyboard(TLookup Lookup) : FLookup(std::move(Lookup)) {}

int16_t TRecordingKeyboard::VkKeyScanA(char Ch) {
    // Noted before the call, so the character stays listed even when FLookup throws.
    Lookups.push_back(Ch);
    return FLookup(Ch);
}

void TRecordingKeyboard::KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags,
                                    uintptr_t ExtraInfo) {
    Events.push_back({VirtualKey, ScanCode, Flags, ExtraInfo});
}

}  // namespace kivrel
