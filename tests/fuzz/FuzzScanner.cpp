// Fuzz target: the tag scanner on arbitrary bytes and names.
//
// Input: two bytes of start position (little-endian), one byte of name
// length, the name, then the text. The results must lie inside the text,
// fit together, and be those of the plain scanner.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keytable/TextControlUnit.h"
#include "tests/reliability/reference/RefTextControlUnit.h"

namespace {

void Require(bool Condition) {
    if (!Condition) std::abort();
}

bool Inside(std::string_view Part, std::string_view Text) {
    return Part.empty() ||
           (Part.data() >= Text.data() && Part.data() + Part.size() <= Text.data() + Text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 3) return 0;
    const size_t Start = Data[0] | (static_cast<size_t>(Data[1]) << 8);
    const size_t NameSize = Data[2] < Size - 3 ? Data[2] : Size - 3;
    // Copies, so that AddressSanitizer sees every read past either end.
    const std::string Name(reinterpret_cast<const char*>(Data) + 3, NameSize);
    const std::string Text(reinterpret_cast<const char*>(Data) + 3 + NameSize, Size - 3 - NameSize);

    size_t Open = 0, End = 0, RefOpen = 0, RefEnd = 0;
    std::string_view Found, RefFound;
    const bool Hit = kivrel::FindFirstElement(Text, Start, Open, End, Found);
    const bool RefHit = kivrel::reference::FindFirstElement(Text, Start, RefOpen, RefEnd, RefFound);
    Require(Hit == RefHit && Open == RefOpen && End == RefEnd && Found.data() == RefFound.data() &&
            Found.size() == RefFound.size());
    if (Hit) Require(Open >= Start && Open < End && End <= Text.size() && Inside(Found, Text));

    std::string_view B, C, A, E, RB, RC, RA, RE;
    kivrel::SplitElement(Name, Text, B, C, A, E);
    kivrel::SplitElement(Name, Text, RB, RC, RA, RE, kivrel::reference::FindFirstElement);
    for (const auto& [X, Y] : {std::pair{B, RB}, {C, RC}, {A, RA}, {E, RE}})
        Require(X.size() == Y.size() && (X.empty() || X.data() == Y.data()) && Inside(X, Text));
    if (!E.empty()) Require(B.size() + E.size() + A.size() == Text.size() && Inside(C, E));
    Require(kivrel::GetElement(Name, Text) == E);
    return 0;
}
