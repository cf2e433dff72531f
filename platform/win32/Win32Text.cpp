/*
 * Converts text between code page 932 and UTF-16 with two system calls each way: the first, given
 * no buffer, returns the size needed, the second fills a string of that size. Lengths are passed
 * explicitly, so the text needs no closing NUL and none is counted.
 */
#include "platform/win32/Win32Text.h"

#include <climits>
#include <stdexcept>

#include <windows.h>

namespace kivrel {

namespace {

int Length(size_t Size) {
    // The conversion calls count in int; a key table caption is far below.
    if (Size > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long");
    return static_cast<int>(Size);
}

}  // namespace

std::wstring AnsiToWide(std::string_view Text) {
    // The system calls fail on a length of zero, so empty text is answered here.
    if (Text.empty()) return {};
    const int Size = Length(Text.size());
    const int Wide = ::MultiByteToWideChar(JapaneseCodePage, 0, Text.data(), Size, nullptr, 0);
    std::wstring Result(static_cast<size_t>(Wide), L'\0');
    if (Wide > 0)
        ::MultiByteToWideChar(JapaneseCodePage, 0, Text.data(), Size, Result.data(), Wide);
    return Result;
}

std::string WideToAnsi(std::wstring_view Text) {
    if (Text.empty()) return {};
    const int Size = Length(Text.size());
    const int Bytes =
        ::WideCharToMultiByte(JapaneseCodePage, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Result(static_cast<size_t>(Bytes), '\0');
    if (Bytes > 0)
        ::WideCharToMultiByte(JapaneseCodePage, 0, Text.data(), Size, Result.data(), Bytes, nullptr,
                              nullptr);
    return Result;
}

}  // namespace kivrel
