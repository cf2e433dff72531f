// Code page 932 and UTF-8 on Windows, with the system's converters: the
// functions of platform/posix/Cp932Iconv.h for the Windows kivrel-check,
// each rejected character handled as the iconv ones handle it.
#include "platform/posix/Cp932Iconv.h"

#include <stdexcept>

#include "base/SysUtils.h"

#include <windows.h>

namespace kivrel {

namespace {

constexpr UINT Cp932 = 932;

// The wide text of Bytes in CodePage; false when a byte does not decode.
bool ToWide(UINT CodePage, std::string_view Bytes, std::wstring& Out) {
    Out.clear();
    if (Bytes.empty()) return true;
    const int Size = static_cast<int>(Bytes.size());
    const int N = ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Bytes.data(), Size, nullptr, 0);
    if (N <= 0) return false;
    Out.resize(static_cast<size_t>(N));
    return ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Bytes.data(), Size, Out.data(), N) == N;
}

std::string WideToUtf8(const std::wstring& Wide) {
    if (Wide.empty()) return {};
    const int Size = static_cast<int>(Wide.size());
    const int N = ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Out(static_cast<size_t>(N), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, Out.data(), N, nullptr, nullptr);
    return Out;
}

// Code page 932 of Wide; false when a character has no code.
bool WideToCp932(const std::wstring& Wide, std::string& Out) {
    Out.clear();
    if (Wide.empty()) return true;
    const int Size = static_cast<int>(Wide.size());
    BOOL Missing = FALSE;
    const int N = ::WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, nullptr, 0,
                                        nullptr, &Missing);
    if (N <= 0 || Missing) return false;
    Out.resize(static_cast<size_t>(N));
    ::WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, Out.data(), N, nullptr,
                          &Missing);
    return !Missing;
}

// The length of the code page 932 character at P: a lead byte takes its
// second byte along only when that byte could stand second.
size_t Cp932Length(std::string_view Text, size_t P) {
    const auto B = static_cast<unsigned char>(Text[P]);
    const auto T = P + 1 < Text.size() ? static_cast<unsigned char>(Text[P + 1]) : 0;
    return IsLeadByte(B) && T >= 0x40 && T <= 0xFC && T != 0x7F ? 2 : 1;
}

// The length of the UTF-8 sequence at P: its first byte and what follows
// it as continuation bytes.
size_t Utf8Length(std::string_view Text, size_t P) {
    size_t N = 1;
    while (P + N < Text.size() && (static_cast<unsigned char>(Text[P + N]) & 0xC0) == 0x80) ++N;
    return N;
}

std::string FromUtf8(std::string_view Text, bool Exact) {
    std::wstring Wide;
    std::string Out;
    if (ToWide(CP_UTF8, Text, Wide) && WideToCp932(Wide, Out)) return Out;
    // One character at a time.
    Out.clear();
    std::string Piece;
    for (size_t P = 0; P < Text.size();) {
        const size_t N = Utf8Length(Text, P);
        if (ToWide(CP_UTF8, Text.substr(P, N), Wide) && WideToCp932(Wide, Piece)) {
            Out += Piece;
        } else {
            if (Exact) throw std::runtime_error("text not convertible to CP932");
            Out += '?';
        }
        P += N;
    }
    return Out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view Text) {
    std::wstring Wide;
    if (ToWide(Cp932, Text, Wide)) return WideToUtf8(Wide);
    std::string Out;
    for (size_t P = 0; P < Text.size();) {
        const size_t N = Cp932Length(Text, P);
        Out += ToWide(Cp932, Text.substr(P, N), Wide) ? WideToUtf8(Wide) : "\xEF\xBF\xBD";
        P += N;
    }
    return Out;
}

std::string Utf8ToCp932(std::string_view Text) { return FromUtf8(Text, false); }

std::string Utf8ToCp932Exactly(std::string_view Text) { return FromUtf8(Text, true); }

}  // namespace kivrel
