// What is wrong with a key table file, in words, for the program's error
// box and kivrel-check alike: the place of a failed construction, its
// reason, and the encoding of a file that cannot be a code page 932 table.
// Texts are code page 932 (their words are plain ASCII).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keytable/KeyUnit.h"

namespace kivrel {

// The 1-based line and column of byte Pos in a CR LF text; a double-byte
// character is one column.
struct TTextPlace {
    size_t Line = 0;
    size_t Column = 0;
};
TTextPlace PlaceOf(std::string_view Text, size_t Pos);

// The encoding of Bytes (the whole file) when no code page 932 key table
// can be written in it, else empty:
// - "UTF-8 with a byte order mark": EF BB BF, the rest valid UTF-8 (EF BB
//   is no code page 932 character);
// - "UTF-16 (little-endian)", "UTF-16 (big-endian)": its byte order mark
//   (FF and FE are no code page 932 bytes), or NUL bytes in every other of
//   the first four bytes (the text would end at the first NUL and hold
//   one byte at most, no table);
// - "UTF-8": the text up to its first NUL is valid UTF-8 and holds a tag
//   named 入力 or 識別子 in UTF-8 bytes. Such a text cannot hold the code
//   page 932 tag 入力 (its bytes are no valid UTF-8 after "<"), so as a
//   code page 932 table it would have no slot at all.
std::string ForeignEncoding(std::string_view Bytes);

// The explanation for a file found to be in Encoding, with the way out.
std::string ForeignEncodingReason(std::string_view Encoding);

// The place of a failed construction of Text (Trace filled by it), as
// "PATH, line L, column C (in <element>):" and the reason on the next
// line; without an element, the reason alone after "PATH:". Empty when
// Trace holds neither.
std::string DescribeFailure(std::string_view Path, std::string_view Text,
                            const TKeyTableTrace& Trace);

}  // namespace kivrel
