// The cost report: how many commits spell a text with a key table, held
// against the best that any fixed eight-way tree could do.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"

namespace kivrel::check {

// What one commit of slot Slot of Node spells (UTF-32): a line break, a
// space or a tab when the slot's only keystroke is Enter, Space or Tab with
// no modifier; else its caption when every keystroke is one that types a
// character (letters, digits, space, the punctuation keys, the numeric pad,
// without Ctrl or Alt); else nothing. So a slot with no keystrokes, or with
// an editing key such as BackSpace, spells nothing.
std::u32string SlotText(const TLinkNode& Node, int Slot);

// UTF-8 to UTF-32. Throws std::invalid_argument naming the byte offset of
// the first sequence that is no UTF-8 character.
std::u32string DecodeUtf8(std::string_view Text);

// The text as the report reads it: CR LF and a lone CR become LF, a
// leading byte order mark goes.
std::u32string NormaliseText(std::u32string_view Text);

// The average code length of an optimal 8-ary prefix code for characters
// with these counts (Huffman, padded with zero weights so that the tree is
// full). 0 for no characters, 1 for a single one: a tree takes one commit.
double HuffmanBound8(const std::map<char32_t, size_t>& Counts);

struct TCharCost {
    size_t Count = 0;      // occurrences in the text
    double Commits = 0.0;  // commits spent on them on the cheapest way
};

struct TCostResult {
    size_t Commits = 0;  // button-1 presses on the cheapest way
    size_t Spelled = 0;  // characters of the text it spells
    std::map<char32_t, TCharCost> PerChar;      // spelled characters
    std::map<char32_t, size_t> Unspellable;     // characters no way spells, with counts
    double HuffmanBound = 0.0;                  // over the spelled characters

    double CommitsPerChar() const { return Spelled ? double(Commits) / double(Spelled) : 0.0; }
};

// The fewest commits, from Roots[0], that spell Text, each commit spelling
// SlotText of its slot and moving to the slot's successor. Characters that
// no way can spell at their place are stepped over and counted; among ways,
// fewer stepped-over characters come first, then fewer commits. A spelling
// slot's commits (with the silent commits that lead to it) are shared
// evenly by the characters it spells. Memory and time are bounded for any
// table and text: a search that would hold more than 2^24 distances between
// menus, 2^22 ways through the text or try more than 2^28 slots throws
// std::length_error naming that limit.
TCostResult CostOfText(const TKeyToString& Table, std::u32string_view Text);

// kivrel-check --cost TEXTFILE KEYTABLE. The text is UTF-8. Prints the
// report on Out, what the table cannot spell first; 0 on success, 1 when
// it spells less than MinCoverage percent of the text's characters, the
// table does not build, the text is no UTF-8 or the search passes a limit
// (a message on Err), 2 when a file cannot be opened.
inline constexpr double DefaultMinCoverage = 90.0;
int RunCostReport(const std::string& TextPath, const std::string& KeyTablePath,
                  TBuiltinLayout Layout, std::ostream& Out, std::ostream& Err,
                  double MinCoverage = DefaultMinCoverage);

// One character as the reports show it: itself, or \n, \t, space, U+XXXX
// for the other control characters.
std::string ShowChar(char32_t Ch);

// UTF-32 to UTF-8.
std::string EncodeUtf8(std::u32string_view Text);

}  // namespace kivrel::check
