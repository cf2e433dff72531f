#include "keytable/TagIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "base/SysUtils.h"

namespace kivrel {

namespace {

// The bytes that end or open a tag.
struct TByteClasses {
    bool Special[256];
    constexpr TByteClasses() : Special() {
        Special[static_cast<unsigned char>('<')] = true;
        Special[static_cast<unsigned char>('>')] = true;
        Special[13] = true;
        Special[10] = true;
    }
};
constexpr TByteClasses Classes;

// The "<", ">", CR and LF among the eight bytes from At (fewer at the end
// of the text): the top bit of byte K of the mask for byte At + K.
uint64_t SpecialMask(const unsigned char* B, size_t At, size_t N) noexcept {
    constexpr uint64_t Ones = 0x0101010101010101ull, Low = 0x7F7F7F7F7F7F7F7Full;
    if (std::endian::native == std::endian::little && At + 8 <= N) {
        // Exact zero bytes: no carry runs from one byte into the next.
        auto Zeros = [](uint64_t X) { return ~(((X & Low) + Low) | X | Low); };
        uint64_t W;
        std::memcpy(&W, B + At, 8);
        // "<" and ">" differ in one bit only.
        return Zeros(W ^ (Ones * 0x0A)) | Zeros(W ^ (Ones * 0x0D)) |
               Zeros((W | (Ones * 0x02)) ^ (Ones * 0x3E));
    }
    uint64_t M = 0;
    for (size_t K = 0; K < 8 && At + K < N; ++K)
        if (Classes.Special[B[At + K]]) M |= uint64_t{0x80} << (8 * K);
    return M;
}

uint64_t Mix(uint64_t H) noexcept {
    H ^= H >> 32;
    H *= 0xD6E8FEB86659FD93ull;
    H ^= H >> 32;
    return H;
}

uint64_t HashOf(const char* P, size_t N) noexcept {
    uint64_t H = 0x9E3779B97F4A7C15ull * (N + 1);
    while (N >= 8) {
        uint64_t W;
        std::memcpy(&W, P, 8);
        H = Mix(H ^ W) * 0x9E3779B97F4A7C15ull;
        P += 8;
        N -= 8;
    }
    uint64_t W = 0;
    std::memcpy(&W, P, N);
    return Mix(H ^ W);
}

}  // namespace

template <class TPos>
TTagIndex<TPos>::TTagIndex(std::string_view Text) : FText(Text) {
    const auto* const B = reinterpret_cast<const unsigned char*>(Text.data());
    const size_t N = Text.size();
    FSlots.assign(64, 0);

    // Every "<" after the first of the stretch being walked, and at its end
    // the ones that open nested tags, with their stretch's lead tag.
    std::vector<TPos> Later, Nested, NestedLead;
    FTags.reserve(N / 32);
    size_t First = N;  // the stretch's first "<"; N for none yet
    // Only "<", ">", CR and LF matter, and only where they are characters
    // of their own. None of them is a lead byte, so a run of lead-range
    // bytes before one starts on a character boundary and pairs up: the
    // byte is the second of a character exactly when the run is odd.
    for (size_t At = 0; At < N; At += 8) {
        for (uint64_t M = SpecialMask(B, At, N); M != 0;) {
            const size_t I = At + static_cast<size_t>(std::countr_zero(M) >> 3);
            M &= M - 1;
            size_t Run = I;
            while (Run > 0 && IsLeadByte(B[Run - 1])) --Run;
            if (((I - Run) & 1) != 0) continue;
            const unsigned char C = B[I];
            if (C == '<') {
                if (First == N)
                    First = I;
                else
                    Later.push_back(static_cast<TPos>(I));
                continue;
            }
            if (C == '>' && First != N && First + 1 < I) {
                TTag T{static_cast<TPos>(I + 1), NoName, None};
                if (B[First + 1] == '/') {
                    const size_t Len = I - First - 2;
                    const TPos Found =
                        Find({Text.data() + First + 2, Len}, HashOf(Text.data() + First + 2, Len));
                    T.Name = (Found == None ? NoName : Found) | ClosingBit;
                } else {
                    T.Name = Intern(static_cast<TPos>(First + 1), static_cast<TPos>(I - First - 1));
                }
                const auto Lead = static_cast<TPos>(FTags.size());
                FTags.push_back(T);
                for (const TPos Open : Later) {
                    if (Open + 1 >= I) continue;  // "<>" opens nothing
                    Nested.push_back(Open);
                    NestedLead.push_back(Lead);
                }
            }
            // A ">" or a line end ends the stretch: no tag spans it.
            First = N;
            Later.clear();
        }
    }

    std::vector<TNested> Resolved;
    if (!Nested.empty()) ResolveNested(Nested, NestedLead, Resolved);
    Balance(Resolved);
}

template <class TPos>
TPos TTagIndex<TPos>::Find(std::string_view Name, uint64_t Hash) const noexcept {
    const size_t Mask = FSlots.size() - 1;
    for (size_t S = Hash & Mask;; S = (S + 1) & Mask) {
        const TPos V = FSlots[S];
        if (V == 0) return None;
        const TNameEntry& E = FNames[V - 1];
        if (E.Length == Name.size() &&
            std::memcmp(FText.data() + E.Pos, Name.data(), Name.size()) == 0)
            return V - 1;
    }
}

template <class TPos>
void TTagIndex<TPos>::Grow() {
    std::vector<TPos> Old(FSlots.size() * 2, 0);
    Old.swap(FSlots);
    const size_t Mask = FSlots.size() - 1;
    for (size_t Id = 0; Id < FNames.size(); ++Id) {
        const TNameEntry& E = FNames[Id];
        size_t S = HashOf(FText.data() + E.Pos, E.Length) & Mask;
        while (FSlots[S] != 0) S = (S + 1) & Mask;
        FSlots[S] = static_cast<TPos>(Id + 1);
    }
}

template <class TPos>
TPos TTagIndex<TPos>::Intern(TPos Pos, TPos Length) {
    const uint64_t H = HashOf(FText.data() + Pos, Length);
    const size_t Mask = FSlots.size() - 1;
    size_t S = H & Mask;
    for (;; S = (S + 1) & Mask) {
        const TPos V = FSlots[S];
        if (V == 0) break;
        const TNameEntry& E = FNames[V - 1];
        if (E.Length == Length && std::memcmp(FText.data() + E.Pos, FText.data() + Pos, Length) == 0)
            return V - 1;
    }
    const auto Id = static_cast<TPos>(FNames.size());
    FNames.push_back({Pos, Length});
    FSlots[S] = Id + 1;
    if (FNames.size() * 2 > FSlots.size()) Grow();
    return Id;
}

template <class TPos>
TPos TTagIndex<TPos>::NameOf(std::string_view Name) const noexcept {
    const TPos Id = Find(Name, HashOf(Name.data(), Name.size()));
    return Id == None ? NoName : Id;
}

// Which nested tags are tags of a known name. A nested tag's text runs from
// its "<" to the ">" that ends its stretch, so it is an end piece of the
// lead tag's text: the names are put, reversed, into a trie whose edges are
// pieces of the text, and each stretch is walked backwards from its ">"
// once, meeting every nested tag of it on the way.
template <class TPos>
void TTagIndex<TPos>::ResolveNested(const std::vector<TPos>& Nested,
                                    const std::vector<TPos>& NestedLead,
                                    std::vector<TNested>& Resolved) const {
    const char* const T = FText.data();
    // The edge into a node: the bytes T[End - 1], T[End - 2], ... T[End - Length].
    struct TNode {
        TPos End, Length, Name;
    };
    std::vector<TNode> Nodes{{0, 0, None}};
    std::unordered_map<uint64_t, TPos> Children;
    auto Key = [](TPos Node, char C) {
        return static_cast<uint64_t>(Node) * 256 + static_cast<unsigned char>(C);
    };

    // No nested tag is longer than its stretch; longer names never match.
    TPos Longest = 0;
    for (size_t K = 0; K < Nested.size(); ++K)
        Longest = std::max<TPos>(Longest, FTags[NestedLead[K]].End - 2 - Nested[K]);

    for (TPos Id = 0; Id < FNames.size(); ++Id) {
        const TPos NameStart = FNames[Id].Pos;
        if (FNames[Id].Length > Longest) continue;
        TPos Node = 0;
        TPos K = NameStart + FNames[Id].Length;  // the bytes before K are still to place
        for (;;) {
            if (K == NameStart) {
                Nodes[Node].Name = Id;
                break;
            }
            const auto It = Children.find(Key(Node, T[K - 1]));
            if (It == Children.end()) {
                Children.emplace(Key(Node, T[K - 1]), static_cast<TPos>(Nodes.size()));
                Nodes.push_back({K, static_cast<TPos>(K - NameStart), Id});
                break;
            }
            const TPos Child = It->second;
            const TNode Edge = Nodes[Child];
            TPos J = 0;
            while (J < Edge.Length && K - J > NameStart && T[Edge.End - 1 - J] == T[K - 1 - J]) ++J;
            if (J == Edge.Length) {
                Node = Child;
                K -= J;
                continue;
            }
            // Split the edge after its first J bytes.
            const auto Mid = static_cast<TPos>(Nodes.size());
            Nodes.push_back({Edge.End, J, None});
            It->second = Mid;
            Nodes[Child].End = Edge.End - J;
            Nodes[Child].Length = Edge.Length - J;
            Children.emplace(Key(Mid, T[Edge.End - J - 1]), Child);
            Node = Mid;
            K -= J;
        }
    }

    // Walk each stretch that has nested tags, from its ">" backwards.
    size_t K = 0;
    while (K < Nested.size()) {
        const TPos Lead = NestedLead[K];
        size_t Last = K;
        while (Last + 1 < Nested.size() && NestedLead[Last + 1] == Lead) ++Last;
        const TPos Lowest = Nested[K] + 1;  // no name of a nested tag starts before
        const size_t Begin = Resolved.size();
        size_t P = Last + 1;  // Nested[K .. P) lie below the walk's position
        TPos At = FTags[Lead].End - 1;  // consumed: T[At .. ">")
        TPos Node = 0;
        for (;;) {
            if (Nodes[Node].Name != None) {
                while (P > K && Nested[P - 1] + 1 > At) --P;
                if (P > K) {
                    const TPos Open = Nested[P - 1];
                    if (Open + 1 == At)
                        Resolved.push_back({Open, Lead, Nodes[Node].Name});
                    else if (Open + 2 == At && T[At - 1] == '/')
                        Resolved.push_back({Open, Lead, Nodes[Node].Name | ClosingBit});
                }
            }
            if (At <= Lowest) break;
            const auto It = Children.find(Key(Node, T[At - 1]));
            if (It == Children.end()) break;
            const TNode Edge = Nodes[It->second];
            TPos J = 0;
            while (J < Edge.Length && At - J > Lowest && T[Edge.End - 1 - J] == T[At - 1 - J]) ++J;
            if (J < Edge.Length) break;
            At -= J;
            Node = It->second;
        }
        std::reverse(Resolved.begin() + static_cast<std::ptrdiff_t>(Begin), Resolved.end());
        K = Last + 1;
    }
}

// Pairs opening and closing tags name by name, in text order, as counting
// from an opening tag does: each closing tag closes the latest opening tag
// of its name still open, and one with none open closes nothing.
template <class TPos>
void TTagIndex<TPos>::Balance(const std::vector<TNested>& Nested) {
    std::vector<TPos> Top(FNames.size(), None);
    // Each name's open tags form a stack linked through "the one under it":
    // kept in Close for a lead tag (until it is closed, Close is free) and
    // in Below for a nested one. Lead tags are events by their number,
    // nested ones Count() + their place in Nested.
    std::vector<TPos> Below(Nested.size());
    const TPos Leads = Count();
    auto Under = [&](TPos Event) -> TPos& {
        return Event < Leads ? FTags[Event].Close : Below[Event - Leads];
    };
    auto Step = [&](TPos Event, TPos Raw, TPos Lead) {
        const TPos Name = Raw & ~ClosingBit;
        if (Name == NoName) return;
        if ((Raw & ClosingBit) == 0) {
            Under(Event) = Top[Name];
            Top[Name] = Event;
        } else if (Top[Name] != None) {
            const TPos Opening = Top[Name];
            TPos& Link = Under(Opening);
            Top[Name] = Link;
            Link = Opening < Leads ? Lead : None;
        }
    };
    size_t K = 0;
    for (TPos I = 0; I < Leads; ++I) {
        Step(I, FTags[I].Name, I);
        for (; K < Nested.size() && Nested[K].Lead == I; ++K)
            Step(static_cast<TPos>(Leads + K), Nested[K].Name, I);
    }
    // An opening tag never closed still holds its link, to an earlier tag
    // (a lead tag before it, or a nested one): nothing closes it. A closed
    // one holds a later lead tag.
    for (TPos I = 0; I < Leads; ++I) {
        TPos& C = FTags[I].Close;
        if (C != None && (C <= I || C >= Leads)) C = None;
    }
}

template class TTagIndex<uint32_t>;
template class TTagIndex<uint64_t>;

}  // namespace kivrel
