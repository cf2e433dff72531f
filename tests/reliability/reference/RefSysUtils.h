// The reference's own character walk, number conversion and keystroke
// reading, written again apart from keyboard/SysUtils and keytable/KeyUnit
// so that the reference sees a fault there instead of sharing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyboard/KeyboardUnit.h"

namespace kivrel::reference {

// Whether B opens a double-byte character of code page 932.
bool IsLead(unsigned char B) noexcept;
// As kivrel::CharWidth.
size_t CharWidth(std::string_view Text, size_t P) noexcept;
// As kivrel::StrToInt (EConvertError with the whole text).
int32_t StrToInt(std::string_view Text);
// As kivrel::KeyStrokeOf (one character through the installed keyboard).
TKeyStroke KeyStrokeOf(std::string_view Spec);

}  // namespace kivrel::reference
