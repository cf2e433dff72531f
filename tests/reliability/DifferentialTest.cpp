// The linear-time scanner and loader against the plain ones, kept in
// reference/: on thousands of generated texts every result must be the
// same, down to node order, error messages and the trace of a failure.
// Both tables are compared as snapshots (reference/TableShot.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/SysUtils.h"
#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyTableProblem.h"
#include "keytable/KeyUnit.h"
#include "keytable/TextControlUnit.h"
#include "tests/reliability/reference/RefKeyUnit.h"
#include "tests/reliability/reference/RefTextControlUnit.h"
#include "tests/reliability/reference/TableShot.h"
#include "tests/reliability/TextGenerator.h"

using namespace kivrel;
using kivrel::reference::TTableShot;
using kivrel::test::TTextGenerator;

namespace {

// The text in a form fit for a failure message.
std::string Escaped(std::string_view Text) {
    std::string Out;
    for (const unsigned char C : Text) {
        if (C >= 0x20 && C < 0x7f && C != '\\') {
            Out += static_cast<char>(C);
        } else {
            char Buffer[8];
            std::snprintf(Buffer, sizeof Buffer, "\\x%02x", C);
            Out += Buffer;
        }
    }
    return Out;
}

// Everything a construction gives: the tree with nodes numbered in their
// order of construction, or the error; and the trace either way.
struct TOutcome {
    std::string Error;  // kind and message; empty when it built
    size_t TracePos = NoPos;
    std::string TraceName;
    TTableShot Table;
    friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

std::string ErrorText(const std::exception& E) {
    if (dynamic_cast<const ERangeError*>(&E) != nullptr) return "range: " + std::string(E.what());
    if (dynamic_cast<const EConvertError*>(&E) != nullptr) return "convert: " + std::string(E.what());
    return std::string("other ") + typeid(E).name() + ": " + E.what();
}

TTableShot ShotOf(const kivrel::TKeyToString& Table) { return reference::ShotOf(Table); }
const TTableShot& ShotOf(const TTableShot& Table) { return Table; }

// The outcome of Build(Trace), a construction that gives its table.
template <class TBuild>
TOutcome Construct(TBuild&& Build) {
    TOutcome Out;
    TKeyTableTrace Trace;
    try {
        Out.Table = ShotOf(Build(Trace));
    } catch (const std::exception& E) {
        Out.Error = ErrorText(E);
    }
    Out.TracePos = Trace.ElementPos;
    Out.TraceName = Trace.ElementName;
    return Out;
}

const std::string TwoEmptyRoots = "<root0></root0><root1></root1>";

// BuildNode or LoadSendKeys on their own, into Table, of two empty roots.
template <class TTable, class TBuild>
TOutcome Direct(TTable& Table, TBuild&& Build) {
    TOutcome Out;
    TKeyTableTrace Trace;
    Trace.ElementName = "before";  // the calls leave an untouched trace alone
    try {
        Build(Table, Trace);
    } catch (const std::exception& E) {
        Out.Error = ErrorText(E);
    }
    Out.Table = ShotOf(Table);
    Out.TracePos = Trace.ElementPos;
    Out.TraceName = Trace.ElementName;
    return Out;
}

std::string Describe(const TOutcome& O) {
    std::string D = O.Error.empty() ? "built" : Escaped(O.Error);
    D += ", " + std::to_string(O.Table.Nodes.size()) + " nodes, " + std::to_string(O.Table.Roots.size()) +
         " roots, trace " + (O.TracePos == NoPos ? std::string("none") : std::to_string(O.TracePos)) +
         " " + Escaped(O.TraceName);
    return D;
}

// Offsets of a result within Text, so that the same bytes found at another
// place count as a difference. An empty result has no place.
long long Place(std::string_view Part, const std::string& Text) {
    return Part.empty() ? -1 : Part.data() - Text.data();
}

struct TScan {
    bool Found;
    size_t OpenPos, EndPos;
    long long Name;
    size_t NameSize;
    long long Element, Before, Content, After;
    size_t ElementSize, BeforeSize, ContentSize, AfterSize;
    friend bool operator==(const TScan&, const TScan&) = default;
};

// What Find finds from Start, and the element lookup over it.
TScan Scan(const std::string& Text, size_t Start, const std::string& Name, TElementFinder Find) {
    TScan S{};
    std::string_view N;
    S.Found = Find(Text, Start, S.OpenPos, S.EndPos, N);
    S.Name = Place(N, Text);
    S.NameSize = N.size();
    std::string_view B, C, A, E;
    SplitElement(Name, Text, B, C, A, E, Find);
    S.Element = Place(E, Text);
    S.Before = Place(B, Text);
    S.Content = Place(C, Text);
    S.After = Place(A, Text);
    S.ElementSize = E.size();
    S.BeforeSize = B.size();
    S.ContentSize = C.size();
    S.AfterSize = A.size();
    return S;
}

class Differential : public ::testing::Test {
protected:
    TBuiltinKeyboard Us{TBuiltinLayout::US101};
    TBuiltinKeyboard Jp{TBuiltinLayout::JP106};

    // The text generated from Seed: tables, tables with edits, soups.
    static std::string TextOf(uint32_t Seed, TTextGenerator& G) {
        switch (Seed % 4) {
            case 0: return G.Table();
            case 1:
            case 2: return G.Mutate(G.Table());
            default: return G.Mutate(G.Soup());
        }
    }
    static constexpr uint32_t Texts = 12000;
    static constexpr int MaxReports = 5;
};

TEST_F(Differential, ScannerGivesThePlainResults) {
    int Failures = 0;
    for (uint32_t Seed = 0; Seed < Texts && Failures < MaxReports; ++Seed) {
        TTextGenerator G(Seed);
        const std::string Text = TextOf(Seed, G);
        for (int Try = 0; Try < 6; ++Try) {
            const std::string Name = G.NameFor(Text);
            // Starts anywhere, also inside a double-byte character or past the end.
            const size_t Start = Try == 0 ? 0 : G.Below(static_cast<uint32_t>(Text.size() + 3));
            const TScan Fast = Scan(Text, Start, Name, kivrel::FindFirstElement);
            const TScan Plain = Scan(Text, Start, Name, reference::FindFirstElement);
            const bool SameGet = GetElement(Name, Text, kivrel::FindFirstElement) ==
                                 GetElement(Name, Text, reference::FindFirstElement);
            if (!(Fast == Plain) || !SameGet) {
                ADD_FAILURE() << "seed " << Seed << ", start " << Start << ", name \"" << Escaped(Name)
                              << "\", text \"" << Escaped(Text) << "\"";
                ++Failures;
                break;
            }
        }
    }
}

TEST_F(Differential, TablesAreBuiltAsThePlainLoaderBuildsThem) {
    int Failures = 0, Built = 0, Failed = 0;
    for (uint32_t Seed = 0; Seed < Texts && Failures < MaxReports; ++Seed) {
        TTextGenerator G(Seed);
        const std::string Text = TextOf(Seed, G);
        TKeyboardScope Scope(Seed % 2 == 0 ? Us : Jp);
        const TOutcome Fast = Construct([&](TKeyTableTrace& Trace) { return kivrel::TKeyToString(Text, &Trace); });
        const TOutcome Plain = Construct([&](TKeyTableTrace& Trace) { return reference::BuildTable(Text, &Trace); });
        (Plain.Error.empty() ? Built : Failed)++;
        // A text that builds is a code page 932 table, never refused for its encoding.
        if (Plain.Error.empty() && !ForeignEncoding(Text).empty()) {
            ADD_FAILURE() << "seed " << Seed << ": refused as " << ForeignEncoding(Text);
            ++Failures;
        }
        if (!(Fast == Plain)) {
            ADD_FAILURE() << "seed " << Seed << ": fast " << Describe(Fast) << "; plain " << Describe(Plain)
                          << "\ntext \"" << Escaped(Text) << "\"";
            ++Failures;
        }
    }
    // The texts must exercise both outcomes, not only one of them.
    EXPECT_GT(Built, static_cast<int>(Texts) / 5);
    EXPECT_GT(Failed, static_cast<int>(Texts) / 5);
    std::printf("%d texts built, %d failed, identically\n", Built, Failed);
}

TEST_F(Differential, BuildNodeAndLoadSendKeysOnTheirOwn) {
    int Failures = 0;
    for (uint32_t Seed = 0; Seed < Texts / 2 && Failures < MaxReports; ++Seed) {
        TTextGenerator G(Seed + 1000000);
        std::string Text = TextOf(Seed, G);
        // A menu element, or a <send_key> content, somewhere in the text.
        const int32_t Slot = static_cast<int32_t>(G.Below(10)) - 1;
        TKeyboardScope Scope(Seed % 2 == 0 ? Us : Jp);
        auto Check = [&](const TOutcome& Fast, const TOutcome& Plain, const char* What) {
            if (Fast == Plain) return true;
            ADD_FAILURE() << What << " seed " << Seed << " slot " << Slot << ": fast " << Describe(Fast)
                          << "; plain " << Describe(Plain) << "\ntext \"" << Escaped(Text) << "\"";
            ++Failures;
            return false;
        };
        {
            kivrel::TKeyToString FastTable(TwoEmptyRoots);
            TTableShot PlainTable = reference::BuildTable(TwoEmptyRoots);
            Check(Direct(FastTable, [&](auto& T, auto& Trace) {
                      kivrel::BuildNode(*T.Roots[0], Text, &Trace);
                  }),
                  Direct(PlainTable, [&](auto& T, auto& Trace) {
                      reference::BuildNode(T, T.Roots[0], Text, &Trace);
                  }),
                  "BuildNode");
        }
        {
            kivrel::TKeyToString FastTable(TwoEmptyRoots);
            TTableShot PlainTable = reference::BuildTable(TwoEmptyRoots);
            Check(Direct(FastTable, [&](auto& T, auto& Trace) {
                      if (!kivrel::LoadSendKeys(*T.Roots[1], Slot, Text, &Trace)) T.Roots[1]->Identifiers[0] = "refused";
                  }),
                  Direct(PlainTable, [&](auto& T, auto& Trace) {
                      if (!reference::LoadSendKeys(T, T.Roots[1], Slot, Text, &Trace))
                          T.Nodes[T.Roots[1]].Identifiers[0] = "refused";
                  }),
                  "LoadSendKeys");
        }
    }
}

}  // namespace
