#include "keytable/TextControlUnit.h"

#include <cstring>

#include "base/SysUtils.h"

namespace kivrel {

namespace {

bool IsStop(char C) noexcept { return C == '>' || C == '\r' || C == '\n'; }

// Walks the characters of one text from a start position and answers, for
// a "<" at P, where the first ">", CR or LF after it stands. Every "<"
// before that stop shares it, so the walk to a stop is made once for all
// of them: no byte is looked at twice however many "<" precede the stop.
class TStopFinder {
public:
    explicit TStopFinder(std::string_view Text) : FText(Text) {}

    // The first stop after P, or NoPos; P is a "<" on the walk, each call
    // further on than the one before.
    size_t After(size_t P) noexcept {
        if (FNone) return NoPos;
        if (FKnown && FStop > P) return FStop;
        size_t Q = P + 1;
        while (Q < FText.size() && !IsStop(FText[Q])) Q += CharWidth(FText, Q);
        if (Q >= FText.size()) {
            FNone = true;  // no stop follows: no later "<" has one either
            return NoPos;
        }
        FStop = Q;
        FKnown = true;
        return Q;
    }

private:
    std::string_view FText;
    size_t FStop = 0;
    bool FKnown = false;
    bool FNone = false;
};

// The leftmost tag at or after From: its start, and its end in End.
size_t FindTag(std::string_view Text, size_t From, size_t& End) noexcept {
    size_t P = From;
    while (P < Text.size()) {
        if (Text[P] != '<') {
            P += CharWidth(Text, P);
            continue;
        }
        size_t Q = P + 1;
        while (Q < Text.size() && !IsStop(Text[Q])) Q += CharWidth(Text, Q);
        // No stop: neither this "<" nor any after it starts a tag.
        if (Q >= Text.size()) return NoPos;
        if (Text[Q] == '>' && Q > P + 1) {
            End = Q + 1;
            return P;
        }
        // A line end, or "<>": every "<" up to the stop shares its fate.
        P = Q + 1;
    }
    return NoPos;
}

// The leftmost <Name> or </Name> at or after From, spelled exactly; its
// start, its end in End, and whether it closes in Closing. Such a tag is
// one whose first stop lies right after the name, so the bytes are
// compared only at the one "<" of each stretch that can match.
size_t FindNamedTag(std::string_view Text, std::string_view Name, size_t From, size_t& End,
                    bool& Closing, TStopFinder& Stops) noexcept {
    for (size_t P = From; P < Text.size(); P += CharWidth(Text, P)) {
        if (Text[P] != '<') continue;
        const size_t S = Stops.After(P);
        if (S == NoPos) return NoPos;
        if (Text[S] != '>') continue;
        size_t Q = P + 1;
        Closing = Text[Q] == '/';
        if (Closing) ++Q;
        if (S - Q == Name.size() && std::memcmp(Text.data() + Q, Name.data(), Name.size()) == 0) {
            End = S + 1;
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

    // Balance the tags of exactly this name. The first one is the opening
    // tag just found: no tag at all stands between Start and it.
    TStopFinder Stops(Text);
    int64_t Depth = 0;
    size_t Search = TagEnd;
    for (;;) {
        size_t End = 0;
        bool Closing = false;
        const size_t At = FindNamedTag(Text, N, Search, End, Closing, Stops);
        if (At == NoPos) return false;
        Search = End;
        if (!Closing) {
            ++Depth;
        } else if (Depth > 0) {
            --Depth;
        } else {
            Name = N;
            OpenPos = TagStart;
            EndPos = End;
            return true;
        }
    }
}

namespace {

// The first top-level element named Name: its OpenPos and EndPos.
bool FindTopLevel(std::string_view Name, std::string_view Text, size_t& OpenPos, size_t& EndPos,
                  TElementFinder Find) {
    size_t Pos = 0;
    for (;;) {
        std::string_view Found;
        if (!Find(Text, Pos, OpenPos, EndPos, Found)) return false;
        if (Found == Name) return true;
        Pos = EndPos;
    }
}

// Text.substr clamped to Text: a negative length or a start past the end
// gives the empty text.
std::string_view Cut(std::string_view Text, long long From, long long Length) noexcept {
    if (Length <= 0 || From < 0 || From >= static_cast<long long>(Text.size())) return {};
    return Text.substr(static_cast<size_t>(From), static_cast<size_t>(Length));
}

}  // namespace

std::string_view GetElement(std::string_view Name, std::string_view Text, TElementFinder Find) {
    size_t OpenPos = 0, EndPos = 0;
    if (!FindTopLevel(Name, Text, OpenPos, EndPos, Find)) return {};
    return Text.substr(OpenPos, EndPos - OpenPos);
}

void SplitElement(std::string_view Name, std::string_view Text, std::string_view& Before,
                  std::string_view& Content, std::string_view& After, std::string_view& Element,
                  TElementFinder Find) {
    Before = {};
    Content = {};
    Element = {};
    After = Text;
    size_t OpenPos = 0, EndPos = 0;
    if (!FindTopLevel(Name, Text, OpenPos, EndPos, Find)) return;
    const auto Start = static_cast<long long>(OpenPos);
    const auto Length = static_cast<long long>(EndPos - OpenPos);
    // "<Name>" and "</Name>" around the content.
    const auto OpenTag = static_cast<long long>(Name.size()) + 2;
    const auto CloseTag = OpenTag + 1;
    Element = Cut(Text, Start, Length);
    Before = Cut(Text, 0, Start);
    Content = Cut(Text, Start + OpenTag, Length - OpenTag - CloseTag);
    After = Cut(Text, Start + Length, static_cast<long long>(Text.size()) - (Start + Length));
}

}  // namespace kivrel
