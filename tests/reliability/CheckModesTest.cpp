// kivrel-check's modes on the texts the loader is held to: a million nested
// menus, a hundred megabytes, one huge line, and a deep chain that types.
// Each mode answers for any table the loader builds: its output, or an
// error naming the limit the output or the search would pass; never a
// crash, nothing that follows the nesting by recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unistd.h>

#include "tests/support/ScratchFolder.h"
#include "tests/reliability/LargeTables.h"
#include "tools/kivrel-check/Build.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"
#include "tools/kivrel-check/Sheet.h"

using namespace kivrel;
namespace fs = std::filesystem;

namespace {

// An output too large to keep: its size, how many nodes it opens
// ({"id": counted as it streams by), its start and its end.
class TTally : public std::streambuf {
public:
    size_t Bytes = 0, Ids = 0;
    std::string Head, Tail;

protected:
    int_type overflow(int_type C) override {
        if (C == traits_type::eof()) return C;
        const char Ch = static_cast<char>(C);
        Put(std::string_view(&Ch, 1));
        return C;
    }
    std::streamsize xsputn(const char* S, std::streamsize N) override {
        Put(std::string_view(S, static_cast<size_t>(N)));
        return N;
    }

private:
    static constexpr std::string_view Id = "{\"id\":";
    void Put(std::string_view S) {
        Bytes += S.size();
        if (Head.size() < 512) Head += S.substr(0, 512 - Head.size());
        // The end of what came before joins the chunk, so that an id cut in
        // two is counted once.
        const size_t Keep = std::min(Tail.size(), Id.size() - 1);
        const std::string Window = Tail.substr(Tail.size() - Keep) + std::string(S);
        for (size_t At = Window.find(Id); At != std::string::npos; At = Window.find(Id, At + 1)) ++Ids;
        Tail = Window.size() > 4096 ? Window.substr(Window.size() - 4096) : Tail + std::string(S);
        if (Tail.size() > 8192) Tail.erase(0, Tail.size() - 4096);
    }
};

bool EndsWith(std::string_view S, std::string_view End) {
    return S.size() >= End.size() && S.substr(S.size() - End.size()) == End;
}

class CheckModes : public test::TScratchFolder {
protected:
    CheckModes() : TScratchFolder("kivrel-check-modes") {}

    struct TRun {
        int Code;
        std::string Out, Err;
    };
    static TRun Summary(const std::string& Table) {
        std::ostringstream Out, Err;
        const int Code = check::RunCheck(Table, TBuiltinLayout::US101, false, Out, Err);
        return {Code, Out.str(), Err.str()};
    }
    static TRun Cost(const std::string& Text, const std::string& Table) {
        std::ostringstream Out, Err;
        const int Code = check::RunCostReport(Text, Table, TBuiltinLayout::US101, Out, Err, 0.0);
        return {Code, Out.str(), Err.str()};
    }
    TRun Sheet(const std::string& Table) {
        std::ostringstream Err;
        const int Code = check::RunSheet((Dir / "sheet.svg").string(), Table, TBuiltinLayout::US101, Err);
        return {Code, fs::exists(Dir / "sheet.svg") ? check::ReadFileBytes((Dir / "sheet.svg").string()) : "",
                Err.str()};
    }
    // The JSON tree, tallied: exit 0, one object per node, whole at its end.
    static TTally Json(const std::string& Table, size_t Nodes) {
        TTally Tally;
        std::ostream Out(&Tally);
        std::ostringstream Err;
        EXPECT_EQ(check::RunCheck(Table, TBuiltinLayout::US101, true, Out, Err), 0) << Err.str();
        EXPECT_EQ(Tally.Ids, Nodes);
        EXPECT_EQ(Tally.Head.rfind("{\"roots\":[0", 0), 0u) << Tally.Head;
        EXPECT_TRUE(EndsWith(Tally.Tail, "}]}]}\n")) << Tally.Tail.substr(Tally.Tail.size() - 200);
        return Tally;
    }

    // What every mode gives for a large table of about Size bytes, each node
    // with six slots of keystrokes (none spells a character: each ends with
    // Enter).
    void CheckLarge(size_t Size, const std::string& LineEnd) {
        size_t Roots = 0, Nodes = 0;
        const std::string Path = Write("large.ini", test::LargeTable(Size, LineEnd, Roots, Nodes));
        const TRun S = Summary(Path);
        EXPECT_EQ(S.Code, 0) << S.Err;
        EXPECT_EQ(S.Out, Path + ": " + std::to_string(Roots) + " roots, " + std::to_string(Nodes) +
                             " nodes, " + std::to_string(6 * Nodes) + " slots with keystrokes\n");
        Json(Path, Nodes);
        const TRun C = Cost(Write("text.txt", "Aa\n"), Path);
        EXPECT_EQ(C.Code, 0) << C.Err;
        EXPECT_NE(C.Out.find("spelled: 0 characters, not spelled: 3\n"), std::string::npos) << C.Out;
        ExpectSheetRefused(Path, Nodes);
    }

    void ExpectSheetRefused(const std::string& Path, size_t Nodes) {
        const TRun Sh = Sheet(Path);
        EXPECT_EQ(Sh.Code, 1);
        EXPECT_NE(Sh.Err.find(" A4 pages for " + std::to_string(Nodes) + " nodes (limit: 100 pages)\n"),
                  std::string::npos) << Sh.Err;
        EXPECT_EQ(Sh.Out, "") << "no sheet is written";
    }
};

TEST_F(CheckModes, AMillionNestedSubMenus) {
    const size_t Depth = test::ScaledForAsan(1000000, 200000, "a million nested menus are scaled down to 200,000");
    const std::string Path = Write("deep.ini", test::DeepTable(Depth));
    const TRun S = Summary(Path);
    EXPECT_EQ(S.Code, 0) << S.Err;
    EXPECT_EQ(S.Out, Path + ": 1 roots, " + std::to_string(Depth) + " nodes, 0 slots with keystrokes\n");

    const TTally J = Json(Path, Depth);
    EXPECT_EQ(J.Head.rfind("{\"roots\":[0],\"nodes\":[{\"id\":0,\"root\":0,\"slots\":[{\"caption\":\"\","
                           "\"keys\":[],\"next\":1},{\"caption\":\"\",\"keys\":[],\"next\":0}", 0), 0u)
        << J.Head;
    EXPECT_NE(J.Tail.find("{\"id\":" + std::to_string(Depth - 1) +
                          ",\"root\":0,\"slots\":[{\"caption\":\"deep\",\"keys\":[],\"next\":0}"),
              std::string::npos);

    const TRun C = Cost(Write("text.txt", "deep"), Path);
    EXPECT_EQ(C.Code, 0) << C.Err;
    EXPECT_NE(C.Out.find("spelled: 0 characters, not spelled: 4\n"), std::string::npos) << C.Out;
    ExpectSheetRefused(Path, Depth);
}

TEST_F(CheckModes, AHundredMegabytes) {
    CheckLarge(test::ScaledForAsan(100u << 20, 10u << 20, "the 100 MB table is scaled down to 10 MB"), "\r\n");
}

TEST_F(CheckModes, OneHugeLine) {
    CheckLarge(test::ScaledForAsan(32u << 20, 4u << 20, "the 32 MB line is scaled down to 4 MB"), "");
}

// The shapes that took time growing with the square of their size (62 s for
// 200,000 keys on one line, minutes for a 5 MB text: or 10,000 roots to
// --source); bench/SourceBench.cpp holds them to a linear bound.
TEST_F(CheckModes, SourcesOfHugeShapes) {
    if (!check::SourcesInThisBuild()) GTEST_SKIP() << "--build and --source are not in this build";
    std::ostringstream O, E;
    const size_t Keys = test::ScaledForAsan(200000, 50000, "200,000 keys on a line are scaled down to 50,000");
    EXPECT_EQ(check::RunBuild(Path("k.ini"), Write("k.yaml", test::OneLineKeysSource(Keys)), TBuiltinLayout::US101, O, E), 0)
        << E.str();
    const size_t Text = test::ScaledForAsan(2u << 20, 1u << 20, "the 2 MB text: is scaled down to 1 MB");
    EXPECT_EQ(check::RunBuild(Path("t.ini"), Write("t.yaml", test::LongTextSource(Text)), TBuiltinLayout::US101, O, E), 0)
        << E.str();
    // Its keystrokes all there, the last one's place counted along the line.
    std::ostringstream J;
    ASSERT_EQ(check::RunCheck(Path("t.ini"), TBuiltinLayout::US101, false, J, E), 0);
    EXPECT_EQ(J.str(), Path("t.ini") + ": 1 roots, 1 nodes, 1 slots with keystrokes\n");

    const size_t Roots = 10000;
    EXPECT_EQ(check::RunSource(Path("r.yaml"), Write("r.ini", test::ManyRootsTable(Roots)), TBuiltinLayout::US101, O, E), 0)
        << E.str();
    std::ifstream In(Path("r.yaml"), std::ios::binary);
    const std::string Yaml((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_NE(Yaml.find("- name: r9999\n"), std::string::npos);
}

// 200,000 menus, each slot 0 typing "a" and opening the next: a text of
// a's goes one menu deeper with each character.
TEST_F(CheckModes, ADeepChainThatTypes) {
    constexpr size_t Depth = 200000;
    const std::string Path = Write("typing.ini", test::DeepTable(Depth, true));
    const TRun S = Summary(Path);
    EXPECT_EQ(S.Out, Path + ": 1 roots, " + std::to_string(Depth) + " nodes, " +
                         std::to_string(Depth - 1) + " slots with keystrokes\n");
    Json(Path, Depth);

    const TRun C = Cost(Write("a.txt", std::string(1000, 'a')), Path);
    EXPECT_EQ(C.Code, 0) << C.Err;
    EXPECT_NE(C.Out.find("spelled: 1000 characters, not spelled: 0\ncommits: 1000\n"),
              std::string::npos) << C.Out;
    // Every position of a long text can be reached at ever more menus (with
    // characters stepped over): the search stops at its limit and says so.
    const TRun Long = Cost(Write("long.txt", std::string(5000, 'a')), Path);
    EXPECT_EQ(Long.Code, 1);
    EXPECT_NE(Long.Err.find("the cost search needs more than 4194304 ways through the text, its limit\n"),
              std::string::npos) << Long.Err;
    ExpectSheetRefused(Path, Depth);
}

// A chain of 3,000 menus still makes a sheet (94 pages): every node drawn
// once, each way in cut to its first and last steps, so the sheet grows
// with the nodes, not with the square of the depth.
TEST_F(CheckModes, ADeepSheetWithinItsPages) {
    constexpr size_t Depth = 3000;
    const TRun Sh = Sheet(Write("sheet.ini", test::DeepTable(Depth, true)));
    ASSERT_EQ(Sh.Code, 0) << Sh.Err;
    size_t Blocks = 0;
    for (size_t At = Sh.Out.find("<g class=\"node\">"); At != std::string::npos;
         At = Sh.Out.find("<g class=\"node\">", At + 1))
        ++Blocks;
    EXPECT_EQ(Blocks, Depth);
    EXPECT_LT(Sh.Out.size(), Depth * 4000);
    EXPECT_NE(Sh.Out.find(">↑a … ↑a ↑a ↑a ↑a</text>"), std::string::npos);
    EXPECT_NE(Sh.Out.find(">↑a ↑a ↑a ↑a ↑a ↑a</text>"), std::string::npos) << "six steps shown whole";
}

}  // namespace
