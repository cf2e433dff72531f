// File reading and text conversion for kivrel-check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keytable/KeyTableProblem.h"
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

// The place of a byte in a key table text, as the program's error box
// gives it.
using kivrel::PlaceOf;
using kivrel::TTextPlace;

}  // namespace kivrel::check
