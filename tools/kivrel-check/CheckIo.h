// File reading and text conversion for kivrel-check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivrel::check {

// The whole file; EFOpenError naming Path when it cannot be opened.
std::string ReadFileBytes(const std::string& Path);

// The file as the main window reads a key table: lines joined with CR LF,
// cut at a NUL. EFOpenError when it cannot be opened; empty for an empty
// text (the caller decides).
std::string LoadKeyTableFile(const std::string& Path);

// Code page 932 to UTF-8; a byte sequence that is no character becomes
// U+FFFD.
std::string Cp932ToUtf8(std::string_view Text);

// UTF-8 to code page 932; EConvertError-free: characters code page 932
// lacks become "?".
std::string Utf8ToCp932(std::string_view Text);

// The 1-based line and column of byte Pos in a CR LF text; a double-byte
// character is one column.
struct TTextPlace {
    size_t Line = 0;
    size_t Column = 0;
};
TTextPlace PlaceOf(std::string_view Text, size_t Pos);

}  // namespace kivrel::check
