#include "Cost.h"

#include "Check.h"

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

#include "CheckIo.h"
#include "KeyboardSystem.h"
#include "SysUtils.h"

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

// The walk's graph: nodes by number, each slot's successor and text.
struct TGraph {
    std::vector<std::array<uint32_t, 8>> Next;
    std::vector<std::array<std::u32string, 8>> Spells;
    // Spelling slots (node, slot) by the first character they spell.
    std::unordered_map<char32_t, std::vector<std::pair<uint32_t, uint8_t>>> ByFirst;
    // Fewest silent commits from a node to every node; filled on demand,
    // since a walk only ever starts silent runs from a few nodes (roots and
    // the successors of spelling slots).
    std::vector<std::vector<uint32_t>> Silent;

    const std::vector<uint32_t>& SilentFrom(uint32_t From) {
        auto& Row = Silent[From];
        if (!Row.empty()) return Row;
        Row.assign(Next.size(), Unreached);
        std::queue<uint32_t> Todo;
        Row[From] = 0;
        Todo.push(From);
        while (!Todo.empty()) {
            const uint32_t U = Todo.front();
            Todo.pop();
            for (int D = 0; D < 8; ++D) {
                if (!Spells[U][D].empty()) continue;
                const uint32_t V = Next[U][D];
                if (Row[V] != Unreached) continue;
                Row[V] = Row[U] + 1;
                Todo.push(V);
            }
        }
        return Row;
    }
};

TGraph GraphOf(const TKeyToString& Table) {
    TGraph G;
    std::unordered_map<const TLinkNode*, uint32_t> Ids;
    for (const auto& N : Table.Nodes()) Ids.emplace(N.get(), static_cast<uint32_t>(Ids.size()));
    G.Next.resize(Ids.size());
    G.Spells.resize(Ids.size());
    G.Silent.resize(Ids.size());
    for (const auto& N : Table.Nodes()) {
        const uint32_t U = Ids.at(N.get());
        for (int D = 0; D < 8; ++D) {
            G.Next[U][D] = Ids.at(N->Links[D]);
            G.Spells[U][D] = SlotText(*N, D);
            if (!G.Spells[U][D].empty())
                G.ByFirst[G.Spells[U][D][0]].emplace_back(U, static_cast<uint8_t>(D));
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

void Relax(std::vector<TState>& Layer, const TState& S) {
    for (TState& Old : Layer) {
        if (Old.Node != S.Node) continue;
        if (Better(S, Old)) Old = S;
        return;
    }
    Layer.push_back(S);
}

void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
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
    std::u32string Out;
    Out.reserve(Text.size());
    size_t I = 0;
    while (I < Text.size()) {
        const auto B = static_cast<unsigned char>(Text[I]);
        size_t Len = 0;
        char32_t C = 0, Min = 0;
        if (B < 0x80) {
            Len = 1, C = B;
        } else if (B >= 0xC2 && B <= 0xDF) {
            Len = 2, C = B & 0x1F, Min = 0x80;
        } else if (B >= 0xE0 && B <= 0xEF) {
            Len = 3, C = B & 0x0F, Min = 0x800;
        } else if (B >= 0xF0 && B <= 0xF4) {
            Len = 4, C = B & 0x07, Min = 0x10000;
        }
        bool Ok = Len > 0 && I + Len <= Text.size();
        for (size_t K = 1; Ok && K < Len; ++K) {
            const auto T = static_cast<unsigned char>(Text[I + K]);
            if ((T & 0xC0) != 0x80) Ok = false;
            C = (C << 6) | (T & 0x3F);
        }
        if (Ok && (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))) Ok = false;
        if (!Ok) throw std::invalid_argument("no UTF-8 at byte " + std::to_string(I));
        Out += C;
        I += Len;
    }
    return Out;
}

std::string EncodeUtf8(std::u32string_view Text) {
    std::string Out;
    for (char32_t C : Text) AppendUtf8(Out, C);
    return Out;
}

std::u32string NormaliseText(std::u32string_view Text) {
    if (!Text.empty() && Text[0] == 0xFEFF) Text.remove_prefix(1);
    std::u32string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == U'\r') {
            Out += U'\n';
            if (I + 1 < Text.size() && Text[I + 1] == U'\n') ++I;
        } else {
            Out += Text[I];
        }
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
    std::vector<std::vector<TState>> Layers(L + 1);
    TState First;
    First.Node = Root0;
    First.Start = true;
    Layers[0].push_back(First);

    static const std::vector<std::pair<uint32_t, uint8_t>> NoSlots;
    for (size_t Pos = 0; Pos < L; ++Pos) {
        const auto Found = G.ByFirst.find(Text[Pos]);
        const auto& Slots = Found == G.ByFirst.end() ? NoSlots : Found->second;
        for (size_t I = 0; I < Layers[Pos].size(); ++I) {
            const TState S = Layers[Pos][I];
            const auto& Row = G.SilentFrom(S.Node);
            for (const auto& [W, D] : Slots) {
                if (Row[W] == Unreached) continue;
                const std::u32string& T = G.Spells[W][D];
                if (Text.compare(Pos, T.size(), T) != 0) continue;
                TState N;
                N.Node = G.Next[W][D];
                N.Skips = S.Skips;
                N.Commits = S.Commits + Row[W] + 1;
                N.PrevPos = Pos;
                N.PrevIndex = I;
                Relax(Layers[Pos + T.size()], N);
            }
            TState Over = S;
            Over.Start = false;
            Over.Skips = S.Skips + 1;
            Over.PrevPos = Pos;
            Over.PrevIndex = I;
            Over.Skip = true;
            Relax(Layers[Pos + 1], Over);
        }
    }
    if (Layers[L].empty()) return R;  // cannot happen: stepping over is always possible
    size_t Best = 0;
    for (size_t I = 1; I < Layers[L].size(); ++I)
        if (Better(Layers[L][I], Layers[L][Best])) Best = I;

    R.Commits = Layers[L][Best].Commits;
    size_t Pos = L, Index = Best;
    while (!Layers[Pos][Index].Start) {
        const TState& S = Layers[Pos][Index];
        const TState& P = Layers[S.PrevPos][S.PrevIndex];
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
    std::string Out;
    AppendUtf8(Out, Ch);
    return Out;
}

int RunCostReport(const std::string& TextPath, const std::string& KeyTablePath,
                  TBuiltinLayout Layout, std::ostream& Out, std::ostream& Err) {
    std::u32string Text;
    try {
        Text = NormaliseText(DecodeUtf8(ReadFileBytes(TextPath)));
    } catch (const EFOpenError& E) {
        Err << Cp932ToUtf8(E.Message()) << '\n';
        return 2;
    } catch (const std::invalid_argument& E) {
        Err << TextPath << ": " << E.what() << '\n';
        return 1;
    }
    std::unique_ptr<TKeyToString> Table;
    if (const int Code = LoadTableForReport(KeyTablePath, Layout, Table, Err)) return Code;
    const TCostResult R = CostOfText(*Table, Text);

    size_t NotSpelled = 0;
    for (const auto& [Ch, N] : R.Unspellable) NotSpelled += N;
    Out << "text: " << TextPath << ", " << Text.size() << " characters\n";
    Out << "key table: " << KeyTablePath << " ("
        << (Layout == TBuiltinLayout::JP106 ? "jp106" : "us") << " layout)\n";
    Out << "spelled: " << R.Spelled << " characters, not spelled: " << NotSpelled << '\n';
    Out << "commits: " << R.Commits << '\n';
    Out << "commits per character: " << Fixed(R.CommitsPerChar(), 3) << '\n';
    Out << "8-ary Huffman bound: " << Fixed(R.HuffmanBound, 3) << '\n';
    if (R.HuffmanBound > 0)
        Out << "above the bound: "
            << Fixed(100.0 * (R.CommitsPerChar() / R.HuffmanBound - 1.0), 1) << " %\n";
    Out << "not spelled:";
    if (R.Unspellable.empty()) Out << " none";
    for (const auto& [Ch, N] : R.Unspellable) Out << ' ' << ShowChar(Ch) << " (" << N << ')';
    Out << '\n';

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
    return 0;
}

}  // namespace kivrel::check
