// Key table texts no user writes but any file may hold: deep chains of
// sub-menus and tables of many megabytes. Code page 932 bytes.
#pragma once

#include <cstddef>
#include <string>

namespace kivrel::test {

// "<Name>Content</Name>".
std::string Tagged(const std::string& Name, const std::string& Content);

// "入力N", the element of slot N.
std::string SlotName(int N);

// One root whose slot 0 opens a sub-menu, whose slot 0 opens the next, and
// so on: Depth nodes in all (the root and Depth - 1 sub-menus). The deepest
// slot 0 is captioned "deep". With Spelling, every slot 0 on the way is
// captioned "a" and types a, so that a text of a's is typed one commit
// each, ever deeper.
std::string DeepTable(size_t Depth, bool Spelling = false);

// A table of at least Size bytes: roots of six slots with a caption and
// keystrokes (065S, a, 013), a link to the next root in slot 6 and a chain
// of eight sub-menus of the same shape under slot 7. Roots and Nodes say
// what it holds (every node has six slots with keystrokes).
std::string LargeTable(size_t Size, const std::string& LineEnd, size_t& Roots, size_t& Nodes);

// Size in a plain build; Smaller under AddressSanitizer, whose shadow memory
// makes the largest texts slow, and then Note goes to stdout.
size_t ScaledForAsan(size_t Size, size_t Smaller, const char* Note);

}  // namespace kivrel::test

namespace kivrel::test {

// Key table sources (UTF-8 YAML) and a table of the shapes whose handling
// once took time that grew with the square of their size: Keys keystrokes
// in one list on one line; a text: of Bytes characters; Roots roots, each
// named by the line before it (what --source names it after).
std::string OneLineKeysSource(size_t Keys);
std::string LongTextSource(size_t Bytes);
std::string ManyRootsTable(size_t Roots);

}  // namespace kivrel::test
