// Text between the program's code page 932 bytes and the wide strings of
// the system's Unicode interface, so Japanese shows on any system locale.
#pragma once

#include <string>
#include <string_view>

namespace kivrel {

constexpr unsigned JapaneseCodePage = 932;

// Code page 932 bytes to UTF-16. A byte that does not decode becomes the
// system's default character; nothing is dropped silently.
std::wstring AnsiToWide(std::string_view Text);

// UTF-16 back to code page 932; characters without a code become "?".
std::string WideToAnsi(std::wstring_view Text);

}  // namespace kivrel
