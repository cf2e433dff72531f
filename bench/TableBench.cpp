// Benchmarks: building key tables of 100 KB, 1 MB and 10 MB, with libxml2
// parsing the same content written as XML as the yardstick; one move
// message and one commit as the main window makes them.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"
#include "platform/posix/Cp932Iconv.h"
#include "tests/support/RecordingKeyboard.h"

using namespace kivrel;

namespace {

// A generated table, written in UTF-8 with the key table's tags; the same
// text serves for XML (inside one document element) and, converted to
// code page 932, as a key table.
//
// Each root: six slots with a caption and one to three keystrokes, a slot
// linking to another root, and under slot 7 a chain of 1 to 30 sub-menus
// (by the root's number), each with two slots of keystrokes and the next.
class TTableWriter {
public:
    explicit TTableWriter(std::string& Out) : FOut(Out) {}

    void Root(size_t Number, size_t Roots) {
        FOut += "<root" + std::to_string(Number) + ">\r\n";
        Menu(Number, Roots, static_cast<int>(Number % 30) + 1, 1);
        FOut += "</root" + std::to_string(Number) + ">\r\n";
    }

private:
    void Tagged(const char* Name, const std::string& Content) {
        FOut += "<";
        FOut += Name;
        FOut += ">";
        FOut += Content;
        FOut += "</";
        FOut += Name;
        FOut += ">";
    }
    void Menu(size_t Number, size_t Roots, int Depth, int Indent) {
        static const char* const Captions[] = {"あ", "か行", "改行", "後退", "英字", "全選択", "かな", "ん"};
        static const char* const Specs[] = {"a", "065S", "013", "008", "065C", "k", "i", "032"};
        const std::string Pad(static_cast<size_t>(Indent) * 2, ' ');
        FOut += Pad + "<入力>\r\n";
        for (int N = 0; N < 8; ++N) {
            if (Indent > 1 && N >= 2 && N < 7) continue;  // a sub-menu: slots 0, 1 and 7
            const std::string Slot = "入力" + std::to_string(N);
            FOut += Pad + "  <" + Slot + ">";
            Tagged("識別子", Captions[(N + Depth) % 8]);
            if (N < 6) {
                FOut += "<send_key>";
                for (int K = 1; K <= 1 + (N + Depth) % 3; ++K)
                    Tagged(("key_" + std::to_string(K)).c_str(), Specs[(N * 3 + K) % 8]);
                FOut += "</send_key>";
            } else if (N == 6) {
                Tagged("link", "root" + std::to_string((Number + 1) % Roots));
            } else if (Depth > 0) {
                FOut += "\r\n";
                Menu(Number, Roots, Depth - 1, Indent + 2);
                FOut += Pad + "  ";
            }
            FOut += "</" + Slot + ">\r\n";
        }
        FOut += Pad + "</入力>\r\n";
    }

    std::string& FOut;
};

// The text's size in code page 932: every non-ASCII character written
// here takes three bytes in UTF-8 and two there.
size_t Cp932Size(const std::string& Utf8) {
    size_t Size = Utf8.size();
    for (const unsigned char C : Utf8)
        if (C >= 0xE0 && C <= 0xEF) --Size;
    return Size;
}

// A table of at least Size bytes as a key table: roots of every depth, as
// many as that takes.
std::string TableUtf8(size_t Size) {
    size_t Roots = 0;
    for (size_t Total = 0; Total < Size; ++Roots) {
        std::string One;
        TTableWriter(One).Root(Roots, Roots + 1);
        Total += Cp932Size(One);
    }
    std::string Text;
    Text.reserve(Size * 3 / 2);
    TTableWriter W(Text);
    for (size_t R = 0; R < Roots; ++R) W.Root(R, Roots);
    return Text;
}

// The texts of one size, made once.
struct TTexts {
    std::string KeyTable;  // code page 932
    std::string Xml;       // UTF-8
};

const TTexts& TextsOf(size_t Size) {
    static std::map<size_t, TTexts> Made;
    auto It = Made.find(Size);
    if (It == Made.end()) {
        const std::string Utf8 = TableUtf8(Size);
        TTexts T{Utf8ToCp932Exactly(Utf8), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table>\n" + Utf8 + "</table>\n"};
        It = Made.emplace(Size, std::move(T)).first;
    }
    return It->second;
}

void BM_KeyTable(benchmark::State& State) {
    const std::string& Text = TextsOf(static_cast<size_t>(State.range(0))).KeyTable;
    TBuiltinKeyboard Keyboard(TBuiltinLayout::US101);
    TKeyboardScope Scope(Keyboard);
    size_t Nodes = 0, Roots = 0;
    for (auto _ : State) {
        TKeyToString Table(Text);  // built and destroyed
        Nodes = Table.Nodes().size();
        Roots = Table.Roots.size();
        benchmark::DoNotOptimize(Nodes);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
    State.counters["bytes"] = static_cast<double>(Text.size());
    State.counters["nodes"] = static_cast<double>(Nodes);
    State.counters["roots"] = static_cast<double>(Roots);
}

void BM_LibXml2(benchmark::State& State) {
    const std::string& Xml = TextsOf(static_cast<size_t>(State.range(0))).Xml;
    for (auto _ : State) {
        xmlDocPtr Doc = xmlReadMemory(Xml.data(), static_cast<int>(Xml.size()), "table.xml", nullptr, 0);
        if (Doc == nullptr) {
            State.SkipWithError("libxml2 rejected the document");
            break;
        }
        benchmark::DoNotOptimize(Doc);
        xmlFreeDoc(Doc);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Xml.size()));
    State.counters["bytes"] = static_cast<double>(Xml.size());
}

// A table of the 1 MB size for the operations while the program runs.
struct TLiveTable {
    TRecordingKeyboard Keyboard;
    TKeyboardScope Scope{Keyboard};
    TKeyToString Table{TextsOf(1 << 20).KeyTable};
};

void BM_Move(benchmark::State& State) {
    TLiveTable L;
    int32_t D = 0;
    size_t Bytes = 0;
    for (auto _ : State) {
        // As the main window does on a move message: the new direction,
        // then the eight captions of the node shown.
        L.Table.SetDirection(D);
        D = (D + 1) % 8;
        const TLinkNode* Shown = L.Table.TargetIsRoot() ? L.Table.Current() : L.Table.Target();
        for (int32_t I = 0; I < 8; ++I) Bytes += Shown->GetIdentifier(I).size();
    }
    benchmark::DoNotOptimize(Bytes);
}

void BM_Commit(benchmark::State& State) {
    TLiveTable L;
    // A slot of root 0 with three keystrokes that leads back to the root.
    int32_t Slot = 0;
    while (Slot < 8 && L.Table.Current()->Keys[Slot].size() != 3) ++Slot;
    if (Slot == 8 || L.Table.Current()->Links[Slot] != L.Table.Current()) {
        State.SkipWithError("no slot of three keystrokes");
        return;
    }
    L.Table.SetDirection(Slot);
    for (auto _ : State) {
        L.Table.Commit();
        L.Keyboard.Events.clear();
    }
}

}  // namespace

BENCHMARK(BM_KeyTable)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Commit)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
