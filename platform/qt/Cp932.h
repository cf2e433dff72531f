// Code page 932 (Shift-JIS) at the edge to X: the conversions of
// Cp932Iconv.h and the keysyms of one-byte characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/Cp932Iconv.h"

namespace kivrel {

// The X keysym of the one-byte character Ch: ASCII as itself, BackSpace,
// Tab, Return and Escape for their control codes, the kana keysyms for the
// half-width katakana 0xA1..0xDF; 0 for every other byte (the other
// control codes, lead bytes, undefined bytes).
uint32_t KeysymOfCp932Byte(char Ch) noexcept;

}  // namespace kivrel
