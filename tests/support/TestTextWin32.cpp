/*
 * Converts by way of UTF-16, asking Windows for the size of each buffer before filling it.
 */
#include <windows.h>

#include <stdexcept>

#include "tests/support/TestText.h"

namespace kivrel::test {

std::string Sj(std::string_view Utf8) {
    // MultiByteToWideChar fails on a length of zero, so empty text would otherwise throw below.
    if (Utf8.empty()) return {};
    const int WideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(),
                                             static_cast<int>(Utf8.size()), nullptr, 0);
    if (WideSize <= 0) throw std::runtime_error("not UTF-8");
    std::wstring Wide(static_cast<size_t>(WideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), Wide.data(), WideSize);
    // With WideSize passed explicitly, neither Size nor Out includes a terminating null.
    const int Size = WideCharToMultiByte(932, 0, Wide.data(), WideSize, nullptr, 0, nullptr, nullptr);
    std::string Out(static_cast<size_t>(Size), '\0');
    WideCharToMultiByte(932, 0, Wide.data(), WideSize, Out.data(), Size, nullptr, nullptr);
    return Out;
}

}  // namespace kivrel::test
