// The plain scanner: every search starts over from its own position.
#include "tests/reliability/reference/RefTextControlUnit.h"

#include "keyboard/SysUtils.h"
#include "keytable/TextControlUnit.h"
#include "tests/reliability/reference/RefSysUtils.h"

namespace kivrel::reference {

namespace {

// The end of the tag that starts at P ("<", one or more characters other
// than ">", CR and LF, then ">"), or NoPos when none starts there.
size_t TagEndAt(std::string_view Text, size_t P) noexcept {
    if (Text[P] != '<') return NoPos;
    size_t Q = P + 1;
    while (Q < Text.size()) {
        const char C = Text[Q];
        if (C == '>') return Q > P + 1 ? Q + 1 : NoPos;
        if (C == '\r' || C == '\n') return NoPos;
        Q += CharWidth(Text, Q);
    }
    return NoPos;
}

// The leftmost tag at or after From: its start, and its end in End.
size_t FindTag(std::string_view Text, size_t From, size_t& End) noexcept {
    for (size_t P = From; P < Text.size(); P += CharWidth(Text, P)) {
        End = TagEndAt(Text, P);
        if (End != NoPos) return P;
    }
    return NoPos;
}

// The leftmost <Name> or </Name> at or after From, spelled exactly; its
// start, its end in End, and whether it closes in Closing.
size_t FindNamedTag(std::string_view Text, std::string_view Name, size_t From, size_t& End,
                    bool& Closing) noexcept {
    for (size_t P = From; P < Text.size(); P += CharWidth(Text, P)) {
        if (Text[P] != '<') continue;
        size_t Q = P + 1;
        Closing = Q < Text.size() && Text[Q] == '/';
        if (Closing) ++Q;
        if (Text.size() - Q > Name.size() && Text.compare(Q, Name.size(), Name) == 0 &&
            Text[Q + Name.size()] == '>') {
            End = Q + Name.size() + 1;
            return P;
        }
    }
    return NoPos;
}

}  // namespace

bool FindFirstElement(std::string_view Text, size_t Start, size_t& OpenPos, size_t& EndPos,
                      std::string_view& Name) {
    Text = ScanText(Text);
    OpenPos = NoPos;
    EndPos = NoPos;
    Name = {};

    size_t TagEnd = 0;
    const size_t TagStart = FindTag(Text, Start, TagEnd);
    if (TagStart == NoPos || Text[TagStart + 1] == '/') return false;
    const std::string_view N = Text.substr(TagStart + 1, TagEnd - TagStart - 2);

    // Balance the tags of exactly this name, from Start: the first one met
    // is the opening tag just found.
    int Depth = -1;
    size_t Search = Start;
    size_t ElementStart = Start;
    for (;;) {
        size_t End = 0;
        bool Closing = false;
        const size_t At = FindNamedTag(Text, N, Search, End, Closing);
        if (At == NoPos) return false;
        if (!Closing) {
            if (Depth == -1) ElementStart = At;
            ++Depth;
            Search = End;
        } else if (Depth > 0) {
            --Depth;
            Search = End;
        } else if (Depth == 0) {
            Name = N;
            OpenPos = ElementStart;
            EndPos = End;
            return true;
        } else {
            return false;
        }
    }
}

}  // namespace kivrel::reference
