// Code page 932 (Shift-JIS) at the edge to a UTF-8 system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivrel {

// Text in UTF-8. A byte sequence that is no code page 932 character
// becomes U+FFFD and the conversion goes on after it.
std::string Cp932ToUtf8(std::string_view Text);

// The reverse, for the program's own texts written in UTF-8; a character
// code page 932 lacks becomes "?".
std::string Utf8ToCp932(std::string_view Text);

// The X keysym of the one-byte character Ch: ASCII as itself, BackSpace,
// Tab, Return and Escape for their control codes, the kana keysyms for the
// half-width katakana 0xA1..0xDF; 0 for every other byte (the other
// control codes, lead bytes, undefined bytes).
uint32_t KeysymOfCp932Byte(char Ch) noexcept;

}  // namespace kivrel
