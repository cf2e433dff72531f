// File reading and text conversion for kivrel-check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/posix/Cp932Iconv.h"

namespace kivrel::check {

// The whole file; EFOpenError naming Path when it cannot be opened.
std::string ReadFileBytes(const std::string& Path);

// The file as the main window reads a key table: lines joined with CR LF,
// cut at a NUL. EFOpenError when it cannot be opened; empty for an empty
// text (the caller decides).
std::string LoadKeyTableFile(const std::string& Path);

// The conversions between code page 932 and UTF-8.
using kivrel::Cp932ToUtf8;
using kivrel::Utf8ToCp932;

// The 1-based line and column of byte Pos in a CR LF text; a double-byte
// character is one column.
struct TTextPlace {
    size_t Line = 0;
    size_t Column = 0;
};
TTextPlace PlaceOf(std::string_view Text, size_t Pos);

}  // namespace kivrel::check
