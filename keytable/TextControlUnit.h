// The tag scanner: finds tagged elements in a key table text.
//
// A tag is "<", one or more characters other than ">", CR and LF, then
// ">"; an inner text starting with "/" makes a closing tag. An element is
// an opening tag of name N, a content, and the closing tag of N that
// balances it, counting only tags spelled exactly <N> and </N>. Names are
// matched literally, byte for byte, whatever characters they hold.
//
// Texts end at their first NUL byte. Scans step one character at a time:
// a code page 932 lead byte and the byte after it are one character, and
// that second byte never opens, closes or marks a tag. A lead byte at the
// very end of a text is a character of its own.
//
// Results are views into the Text passed in: they live as long as it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kivrel {

constexpr size_t NoPos = static_cast<size_t>(-1);

// The element that begins at the first tag at or after Start. When that
// tag is a closing tag, or its element is never closed, nothing is found:
// returns false with OpenPos and EndPos NoPos and Name empty. Otherwise
// OpenPos is the position of its "<", EndPos the position just past the
// ">" of its closing tag, and Name its name.
bool FindFirstElement(std::string_view Text, size_t Start, size_t& OpenPos,
                      size_t& EndPos, std::string_view& Name);

// A scanner with the contract of FindFirstElement. The lookups below walk
// the top-level elements with FindFirstElement unless given another.
using TElementFinder = bool (*)(std::string_view Text, size_t Start, size_t& OpenPos,
                                size_t& EndPos, std::string_view& Name);

// The first top-level element of Text named Name, tags included; empty
// when there is none.
std::string_view GetElement(std::string_view Name, std::string_view Text,
                            TElementFinder Find = FindFirstElement);

// The same element and the text around it. When there is none, Before,
// Content and Element are empty and After is the whole Text.
void SplitElement(std::string_view Name, std::string_view Text, std::string_view& Before,
                  std::string_view& Content, std::string_view& After,
                  std::string_view& Element, TElementFinder Find = FindFirstElement);

}  // namespace kivrel
