// Layout lookups that answer as the Windows lookup does on two common
// keyboards, for where no live layout service exists (tools, tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "keyboard/KeyboardSystem.h"

namespace kivrel {

enum class TBuiltinLayout { US101, JP106 };

// The lookup answer for Ch on Layout: low byte virtual key, high byte
// shift state (1 Shift, 2 Ctrl, 4 Alt, 8 kana), -1 when no key types it.
// JP106 types the half-width katakana 0xA1..0xDF in the kana shift state.
int16_t BuiltinVkKeyScan(TBuiltinLayout Layout, char Ch) noexcept;

// "us" or "jp106"; nothing for other names.
std::optional<TBuiltinLayout> BuiltinLayoutByName(std::string_view Name) noexcept;

// A keyboard that answers lookups from a built-in layout and drops every
// key event.
class TBuiltinKeyboard : public TKeyboardSystem {
public:
    explicit TBuiltinKeyboard(TBuiltinLayout Layout) : FLayout(Layout) {}
    int16_t VkKeyScanA(char Ch) override { return BuiltinVkKeyScan(FLayout, Ch); }
    void KeybdEvent(uint8_t, uint8_t, uint32_t, uintptr_t) override {}

private:
    TBuiltinLayout FLayout;
};

}  // namespace kivrel
