#include "tools/kivrel-check/Cost.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/SysUtils.h"
#include "keyboard/KeyboardSystem.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/CheckIo.h"

namespace kivrel::check {

namespace {

constexpr int32_t VkTab = 9, VkEnter = 13, VkSpace = 32;

// Keys that type a character on some layout: what CharToKey can give for a
// printable character. Editing and function keys are not among them.
bool TypesCharacter(const TKeyStroke& K) {
    if (K.Ctrl || K.Alt) return false;
    const int32_t V = K.VirtualKey;
    return V == VkSpace || (V >= '0' && V <= '9') || (V >= 'A' && V <= 'Z') ||
           (V >= 0x60 && V <= 0x6F) || (V >= 0xBA && V <= 0xC0) || (V >= 0xDB && V <= 0xDF) ||
           V == 0xE2;
}

bool IsPlain(const TKeyStroke& K) { return !K.Shift && !K.Ctrl && !K.Alt && !K.Kana; }

constexpr uint32_t Unreached = std::numeric_limits<uint32_t>::max();

// The search's bounds. Between them a table of any shape and a text of
// any length are answered in bounded memory and time, or refused with an
// error that names the bound.
constexpr size_t MaxDistances = size_t(1) << 24;  // silent distances held (8 bytes each)
constexpr size_t MaxSteps = size_t(1) << 28;      // slots tried
constexpr size_t MaxStates = size_t(1) << 22;     // ways kept (about 100 bytes each)

std::string TooLarge(const char* What, size_t Limit) {
    return std::string("the cost search needs more than ") + std::to_string(Limit) + " " + What +
           ", its limit";
}

// The walk's graph: nodes by number, each slot's successor and text.
//
// Silent runs (commits that spell nothing) are searched in two levels, so
// that the roots, which every tree's slots lead back to, are searched once
// and not again from every node: the local run from a node stops at the
// roots it reaches (its portals); the fewest commits from a start to a
// root follow portals from root to root; a node is reached from the start
// either locally or locally from one of those roots.
struct TGraph {
    std::vector<std::array<uint32_t, 8>> Next;
    std::vector<std::array<std::u32string, 8>> Spells;
    std::vector<bool> IsRoot;
    // Spelling slots (node, slot) by the first character they spell, and
    // each slot's place in its list.
    std::unordered_map<char32_t, std::vector<std::pair<uint32_t, uint8_t>>> ByFirst;
    std::vector<std::array<uint32_t, 8>> Order;

    using TDistances = std::vector<std::pair<uint32_t, uint32_t>>;  // (node, commits)
    struct TLocal {
        TDistances Nodes;    // reached without passing a root, in node order
        TDistances Portals;  // the roots where it stops
    };
    // Where silent runs from a start begin: the start itself (0) and every
    // root reached, with the fewest commits to it.
    using TSources = TDistances;

    // Filled on demand: a walk only starts silent runs from a few nodes
    // (roots and the successors of spelling slots).
    std::vector<std::unique_ptr<TLocal>> Locals;
    std::vector<std::unique_ptr<TSources>> Sources;
    std::vector<uint32_t> Seen;     // scratch of Local: a distance, or Unreached
    std::vector<bool> RootSettled;  // scratch of SourcesOf
    size_t Held = 0;             // distances held
    size_t Steps = 0;            // slots tried by the search

    void Step(size_t N) {
        Steps += N;
        if (Steps > MaxSteps) throw std::length_error(TooLarge("steps", MaxSteps));
    }
    void Hold(size_t N) {
        Held += N;
        if (Held > MaxDistances) throw std::length_error(TooLarge("distances between menus", MaxDistances));
    }

    const TLocal& Local(uint32_t From) {
        auto& L = Locals[From];
        if (L) return *L;
        if (Seen.empty()) Seen.assign(Next.size(), Unreached);
        auto New = std::make_unique<TLocal>();
        std::vector<uint32_t> Order{From};
        Seen[From] = 0;
        for (size_t K = 0; K < Order.size(); ++K) {
            const uint32_t U = Order[K];
            if (U != From && IsRoot[U]) {
                New->Portals.emplace_back(U, Seen[U]);
                continue;
            }
            New->Nodes.emplace_back(U, Seen[U]);
            for (int D = 0; D < 8; ++D) {
                if (!Spells[U][D].empty()) continue;
                const uint32_t V = Next[U][D];
                if (Seen[V] != Unreached) continue;
                Seen[V] = Seen[U] + 1;
                Order.push_back(V);
            }
            if (Held + Order.size() > MaxDistances)
                throw std::length_error(TooLarge("distances between menus", MaxDistances));
        }
        Step(Order.size() * 8);
        Hold(Order.size());
        for (const uint32_t U : Order) Seen[U] = Unreached;
        std::sort(New->Nodes.begin(), New->Nodes.end());
        L = std::move(New);
        return *L;
    }

    const TSources& SourcesOf(uint32_t Start) {
        auto& S = Sources[Start];
        if (S) return *S;
        auto New = std::make_unique<TSources>();
        New->emplace_back(Start, 0);
        // Dijkstra over the roots, one local run each.
        using TEntry = std::pair<uint32_t, uint32_t>;  // (commits, root)
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> Todo;
        for (const auto& [R, D] : Local(Start).Portals) Todo.emplace(D, R);
        if (RootSettled.empty()) RootSettled.assign(Next.size(), false);
        while (!Todo.empty()) {
            const auto [D, R] = Todo.top();
            Todo.pop();
            if (R == Start || RootSettled[R]) continue;
            RootSettled[R] = true;
            New->emplace_back(R, D);
            for (const auto& [R2, D2] : Local(R).Portals)
                if (!RootSettled[R2]) Todo.emplace(D + D2, R2);
        }
        for (size_t K = 1; K < New->size(); ++K) RootSettled[(*New)[K].first] = false;
        Hold(New->size());
        S = std::move(New);
        return *S;
    }

    // The fewest silent commits within Nodes to node W.
    static uint32_t DistanceTo(const TDistances& Nodes, uint32_t W) {
        const auto I = std::lower_bound(Nodes.begin(), Nodes.end(), std::make_pair(W, uint32_t(0)));
        return I != Nodes.end() && I->first == W ? I->second : Unreached;
    }
};

TGraph GraphOf(const TKeyToString& Table) {
    TGraph G;
    std::unordered_map<const TLinkNode*, uint32_t> Ids;
    for (const auto& N : Table.Nodes()) Ids.emplace(N.get(), static_cast<uint32_t>(Ids.size()));
    G.Next.resize(Ids.size());
    G.Spells.resize(Ids.size());
    G.Order.resize(Ids.size());
    G.Locals.resize(Ids.size());
    G.Sources.resize(Ids.size());
    G.IsRoot.assign(Ids.size(), false);
    for (const TLinkNode* R : Table.Roots) G.IsRoot[Ids.at(R)] = true;
    for (const auto& N : Table.Nodes()) {
        const uint32_t U = Ids.at(N.get());
        for (int D = 0; D < 8; ++D) {
            G.Next[U][D] = Ids.at(N->Links[D]);
            G.Spells[U][D] = SlotText(*N, D);
            if (G.Spells[U][D].empty()) continue;
            auto& List = G.ByFirst[G.Spells[U][D][0]];
            G.Order[U][D] = static_cast<uint32_t>(List.size());
            List.emplace_back(U, static_cast<uint8_t>(D));
        }
    }
    return G;
}

// One way to stand at a node with the text spelled up to a position.
struct TState {
    uint32_t Node = 0;
    size_t Skips = 0;
    size_t Commits = 0;
    // How it was reached: from state PrevIndex of layer PrevPos, by a
    // spelling slot or, with Skip, by stepping over one character.
    size_t PrevPos = 0;
    size_t PrevIndex = 0;
    bool Skip = false;
    bool Start = false;
};

bool Better(const TState& A, const TState& B) {
    return A.Skips != B.Skips ? A.Skips < B.Skips : A.Commits < B.Commits;
}

// One position of the text: the best state at each node reached there.
struct TLayer {
    std::vector<TState> States;
    std::unordered_map<uint32_t, size_t> Where;  // by node, while the layer fills
};

void Relax(TLayer& Layer, const TState& S, size_t& Kept) {
    const auto [At, New] = Layer.Where.emplace(S.Node, Layer.States.size());
    if (New) {
        if (++Kept > MaxStates) throw std::length_error(TooLarge("ways through the text", MaxStates));
        Layer.States.push_back(S);
    }
    else if (Better(S, Layer.States[At->second]))
        Layer.States[At->second] = S;
}

std::string Fixed(double V, int Digits) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*f", Digits, V);
    return Buffer;
}

}  // namespace

std::u32string SlotText(const TLinkNode& Node, int Slot) {
    if (Slot < 0 || Slot > 7) return {};
    const auto& Keys = Node.Keys[Slot];
    if (Keys.empty()) return {};
    if (Keys.size() == 1 && IsPlain(Keys[0])) {
        if (Keys[0].VirtualKey == VkEnter) return U"\n";
        if (Keys[0].VirtualKey == VkSpace) return U" ";
        if (Keys[0].VirtualKey == VkTab) return U"\t";
    }
    if (!std::all_of(Keys.begin(), Keys.end(), TypesCharacter)) return {};
    return DecodeUtf8(Cp932ToUtf8(Node.Identifiers[Slot]));
}

std::u32string DecodeUtf8(std::string_view Text) {
    // utfcpp refuses overlong forms, surrogates and values above U+10FFFF.
    if (const auto Bad = utf8::find_invalid(Text.begin(), Text.end()); Bad != Text.end())
        throw std::invalid_argument("no UTF-8 at byte " + std::to_string(Bad - Text.begin()));
    std::u32string Out;
    Out.reserve(Text.size());
    utf8::unchecked::utf8to32(Text.begin(), Text.end(), std::back_inserter(Out));
    return Out;
}

std::string EncodeUtf8(std::u32string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (const char32_t C : Text) {
        // What is no character (a surrogate, beyond U+10FFFF) stands as U+FFFD.
        const bool Valid = C <= 0x10FFFF && !(C >= 0xD800 && C <= 0xDFFF);
        utf8::unchecked::append(Valid ? C : char32_t{0xFFFD}, std::back_inserter(Out));
    }
    return Out;
}

std::u32string NormaliseText(std::u32string_view Text) {
    if (!Text.empty() && Text[0] == 0xFEFF) Text.remove_prefix(1);
    std::u32string Out;
    Out.reserve(Text.size());
    const auto Parts = SplitAtLineBreaks(Text);
    for (size_t I = 0; I < Parts.size(); ++I) {
        if (I > 0) Out += U'\n';
        Out += Parts[I];
    }
    return Out;
}

double HuffmanBound8(const std::map<char32_t, size_t>& Counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> Heap;
    uint64_t Total = 0;
    for (const auto& [Ch, N] : Counts) {
        if (N == 0) continue;
        Heap.push(N);
        Total += N;
    }
    if (Heap.empty()) return 0.0;
    if (Heap.size() == 1) return 1.0;
    // A full 8-ary tree has n leaves with (n - 1) mod 7 == 0.
    while ((Heap.size() - 1) % 7 != 0) Heap.push(0);
    uint64_t Weighted = 0;  // each merge adds one level to all it holds
    while (Heap.size() > 1) {
        uint64_t Sum = 0;
        for (int K = 0; K < 8; ++K) {
            Sum += Heap.top();
            Heap.pop();
        }
        Weighted += Sum;
        Heap.push(Sum);
    }
    return double(Weighted) / double(Total);
}

TCostResult CostOfText(const TKeyToString& Table, std::u32string_view Text) {
    TCostResult R;
    if (Table.Roots.empty()) return R;
    TGraph G = GraphOf(Table);
    uint32_t Root0 = 0;
    for (uint32_t U = 0; U < Table.Nodes().size(); ++U)
        if (Table.Nodes()[U].get() == Table.Roots[0]) Root0 = U;

    const size_t L = Text.size();
    std::vector<TLayer> Layers(L + 1);
    size_t Kept = 0;
    TState First;
    First.Node = Root0;
    First.Start = true;
    Relax(Layers[0], First, Kept);

    static const std::vector<std::pair<uint32_t, uint8_t>> NoSlots;
    std::vector<std::pair<uint32_t, uint32_t>> Reached;  // (place in Slots, commits)
    for (size_t Pos = 0; Pos < L; ++Pos) {
        std::unordered_map<uint32_t, size_t>().swap(Layers[Pos].Where);  // filled
        const auto Found = G.ByFirst.find(Text[Pos]);
        const auto& Slots = Found == G.ByFirst.end() ? NoSlots : Found->second;
        for (size_t I = 0; I < Layers[Pos].States.size(); ++I) {
            const TState S = Layers[Pos].States[I];
            const auto Spell = [&](uint32_t W, uint8_t D, uint32_t Distance) {
                const std::u32string& T = G.Spells[W][D];
                if (Text.compare(Pos, T.size(), T) != 0) return;
                TState N;
                N.Node = G.Next[W][D];
                N.Skips = S.Skips;
                N.Commits = S.Commits + Distance + 1;
                N.PrevPos = Pos;
                N.PrevIndex = I;
                Relax(Layers[Pos + T.size()], N, Kept);
            };
            // The spelling slots of this character that the state reaches,
            // each at its fewest commits: from each source, through the
            // slots or through the nodes reached, whichever list is
            // shorter. They are taken in the order of Slots, so that among
            // equal ways the first slot wins, whatever list found it.
            Reached.clear();
            for (const auto& [From, Offset] : G.SourcesOf(S.Node)) {
                const auto& Nodes = G.Local(From).Nodes;
                if (Slots.size() <= Nodes.size()) {
                    G.Step(Slots.size());
                    for (uint32_t K = 0; K < Slots.size(); ++K)
                        if (const uint32_t Distance = TGraph::DistanceTo(Nodes, Slots[K].first);
                            Distance != Unreached)
                            Reached.emplace_back(K, Offset + Distance);
                } else {
                    G.Step(Nodes.size() * 8);
                    for (const auto& [W, Distance] : Nodes)
                        for (uint8_t D = 0; D < 8; ++D)
                            if (!G.Spells[W][D].empty() && G.Spells[W][D][0] == Text[Pos])
                                Reached.emplace_back(G.Order[W][D], Offset + Distance);
                }
            }
            std::sort(Reached.begin(), Reached.end());
            for (size_t K = 0; K < Reached.size(); ++K)
                if (K == 0 || Reached[K].first != Reached[K - 1].first)
                    Spell(Slots[Reached[K].first].first, Slots[Reached[K].first].second, Reached[K].second);
            TState Over = S;
            Over.Start = false;
            Over.Skips = S.Skips + 1;
            Over.PrevPos = Pos;
            Over.PrevIndex = I;
            Over.Skip = true;
            Relax(Layers[Pos + 1], Over, Kept);
        }
    }
    const auto& Last = Layers[L].States;
    if (Last.empty()) return R;  // cannot happen: stepping over is always possible
    size_t Best = 0;
    for (size_t I = 1; I < Last.size(); ++I)
        if (Better(Last[I], Last[Best])) Best = I;

    R.Commits = Last[Best].Commits;
    size_t Pos = L, Index = Best;
    while (!Layers[Pos].States[Index].Start) {
        const TState& S = Layers[Pos].States[Index];
        const TState& P = Layers[S.PrevPos].States[S.PrevIndex];
        if (S.Skip) {
            ++R.Unspellable[Text[S.PrevPos]];
        } else {
            const double Share = double(S.Commits - P.Commits) / double(Pos - S.PrevPos);
            for (size_t K = S.PrevPos; K < Pos; ++K) {
                TCharCost& C = R.PerChar[Text[K]];
                ++C.Count;
                C.Commits += Share;
                ++R.Spelled;
            }
        }
        Pos = S.PrevPos;
        Index = S.PrevIndex;
    }
    std::map<char32_t, size_t> Counts;
    for (const auto& [Ch, C] : R.PerChar) Counts[Ch] = C.Count;
    R.HuffmanBound = HuffmanBound8(Counts);
    return R;
}

std::string ShowChar(char32_t Ch) {
    switch (Ch) {
    case U'\n': return "\\n";
    case U'\t': return "\\t";
    case U' ': return "space";
    default: break;
    }
    if (Ch < 0x20 || Ch == 0x7F || (Ch >= 0x80 && Ch < 0xA0) || Ch == 0xFEFF) {
        char Buffer[16];
        std::snprintf(Buffer, sizeof Buffer, "U+%04X", static_cast<unsigned>(Ch));
        return Buffer;
    }
    return EncodeUtf8(std::u32string_view(&Ch, 1));
}

int RunCostReport(const std::string& TextPath, const std::string& KeyTablePath,
                  TBuiltinLayout Layout, std::ostream& Out, std::ostream& Err, double MinCoverage) {
    std::u32string Text;
    try {
        Text = NormaliseText(DecodeUtf8(ReadFileBytes(TextPath)));
    } catch (const EFOpenError& E) {
        Err << TextPath << ": cannot open the text: " << OpenFailure(E) << '\n';
        return 2;
    } catch (const std::invalid_argument& E) {
        Err << TextPath << ": " << E.what() << '\n';
        return 1;
    }
    std::unique_ptr<TKeyToString> Table;
    if (const int Code = LoadTableForReport(KeyTablePath, Layout, Table, Err)) return Code;
    TCostResult R;
    try {
        R = CostOfText(*Table, Text);
    } catch (const std::length_error& E) {
        Err << KeyTablePath << " with " << TextPath << ": " << E.what() << '\n';
        return 1;
    }

    size_t NotSpelled = 0;
    for (const auto& [Ch, N] : R.Unspellable) NotSpelled += N;
    // What the table cannot type comes first: the figures below hold for
    // the spelled characters only.
    const double Coverage = Text.empty() ? 100.0 : 100.0 * double(R.Spelled) / double(Text.size());
    if (NotSpelled) {
        Out << "NOT SPELLED: " << NotSpelled << " of " << Text.size() << " characters ("
            << Fixed(100.0 - Coverage, 1) << " %):";
        for (const auto& [Ch, N] : R.Unspellable) Out << ' ' << ShowChar(Ch) << " (" << N << ')';
        Out << "\n  the table has no way to type them; the figures below count the other "
            << R.Spelled << " only\n";
    }
    Out << "text: " << TextPath << ", " << Text.size() << " characters\n";
    Out << "key table: " << KeyTablePath << " ("
        << (Layout == TBuiltinLayout::JP106 ? "jp106" : "us") << " layout)\n";
    Out << "spelled: " << R.Spelled << " characters, not spelled: " << NotSpelled << '\n';
    Out << "commits: " << R.Commits << '\n';
    if (R.Spelled) {
        Out << "commits per " << (NotSpelled ? "spelled " : "") << "character: "
            << Fixed(R.CommitsPerChar(), 3) << '\n';
        Out << "8-ary Huffman bound: " << Fixed(R.HuffmanBound, 3) << '\n';
        if (R.HuffmanBound > 0)
            Out << "above the bound: "
                << Fixed(100.0 * (R.CommitsPerChar() / R.HuffmanBound - 1.0), 1) << " %\n";
    }

    std::vector<std::pair<char32_t, TCharCost>> Rows(R.PerChar.begin(), R.PerChar.end());
    std::stable_sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
        return A.second.Count > B.second.Count;
    });
    Out << "character  count  commits each\n";
    for (const auto& [Ch, C] : Rows) {
        std::string Name = ShowChar(Ch);
        // Pad to ten columns; a CJK character shows two columns wide.
        size_t Width = Ch >= 0x1100 ? 2 : Name.size();
        Name.append(Width < 10 ? 10 - Width : 1, ' ');
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "%6zu  %.2f", C.Count,
                      C.Count ? C.Commits / double(C.Count) : 0.0);
        Out << "  " << Name << Buffer << '\n';
    }
    if (Coverage < MinCoverage) {
        Err << KeyTablePath << " spells " << Fixed(Coverage, 1) << " % of " << TextPath
            << ", less than the " << Fixed(MinCoverage, 0) << " % asked: add slots for the "
            << R.Unspellable.size() << " characters NOT SPELLED, or lower --min-coverage\n";
        return 1;
    }
    return 0;
}

}  // namespace kivrel::check
