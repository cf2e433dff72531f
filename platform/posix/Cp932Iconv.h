// Code page 932 (Shift-JIS) and UTF-8, converted with iconv: the one
// converter of every program and test that runs on a UTF-8 system.
#pragma once

#include <string>
#include <string_view>

namespace kivrel {

// Text in UTF-8. A byte sequence that is no code page 932 character
// becomes U+FFFD and the conversion goes on after it: a lead byte takes
// its second byte along only when that byte could stand second.
std::string Cp932ToUtf8(std::string_view Text);

// The reverse; a character code page 932 lacks (or a byte that is no
// UTF-8) becomes "?".
std::string Utf8ToCp932(std::string_view Text);

// The reverse without replacing: throws std::runtime_error at the first
// character code page 932 lacks. For texts the program writes itself.
std::string Utf8ToCp932Exactly(std::string_view Text);

}  // namespace kivrel
