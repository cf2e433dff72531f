// The cheat sheet: well-formed SVG that shows every node with all its
// captions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#ifdef KIVREL_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include "tests/table/TableTestUtil.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Sheet.h"

namespace kivrel {
namespace {

#ifdef KIVREL_HAVE_LIBXML2
struct TDrawn {
    std::multiset<std::string> Texts;  // the content of every <text>
    size_t Nodes = 0;                  // groups of class "node"
};

// Visits N, the siblings after it and, by recursion, their children, adding to D. A null N ends
// the loop at once, so childless elements need no check.
void Walk(xmlNode* N, TDrawn& D) {
    for (; N; N = N->next) {
        if (N->type != XML_ELEMENT_NODE) continue;
        const std::string Name = reinterpret_cast<const char*>(N->name);
        if (Name == "text") {
            // The content includes the text of nested elements, joined into one string. It is a
            // copy that the caller must free.
            xmlChar* C = xmlNodeGetContent(N);
            D.Texts.insert(reinterpret_cast<const char*>(C));
            xmlFree(C);
        }
        if (Name == "g") {
            xmlChar* Class = xmlGetProp(N, reinterpret_cast<const xmlChar*>("class"));
            // Class is null for a group without the attribute, hence the test before a string is
            // built. The value must be exactly "node"; a group with a second class is not counted.
            if (Class && std::string(reinterpret_cast<const char*>(Class)) == "node") ++D.Nodes;
            xmlFree(Class);
        }
        Walk(N->children, D);
    }
}

// Parses Svg (failing the test when it is not well-formed XML with an svg
// root) and returns what it draws.
TDrawn Parse(const std::string& Svg) {
    TDrawn D;
    // Without a recovery option, malformed input yields a null Doc. The flags keep the parser off
    // the network and its messages out of the test output.
    xmlDoc* Doc = xmlReadMemory(Svg.data(), static_cast<int>(Svg.size()), "sheet.svg", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(Doc, nullptr) << "not well-formed";
    // EXPECT_NE records the failure but lets the function run on, so this return keeps the null
    // Doc from being used below.
    if (!Doc) return D;
    xmlNode* Root = xmlDocGetRootElement(Doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(Root->name), "svg");
    Walk(Root, D);
    xmlFreeDoc(Doc);
    return D;
}

// A caption may span lines in the table while its text on the sheet is compared as one line: a
// break, 二行 and another break become just 二行.
std::string OneLine(std::string S) {
    std::erase_if(S, [](char C) { return C == '\r' || C == '\n'; });
    return S;
}

// Compares the sheet with the table it was drawn from: the number of node groups, then each
// caption that is not empty, then a title for each root.
void ExpectEveryNodeAndCaption(const TKeyToString& Table) {
    const TDrawn D = Parse(check::SheetSvg(Table));
    EXPECT_EQ(D.Nodes, Table.Nodes().size());
    for (const auto& N : Table.Nodes())
        for (const std::string& Caption : N->Identifiers) {
            if (Caption.empty()) continue;
            const std::string Utf8 = OneLine(check::Cp932ToUtf8(Caption));
            EXPECT_TRUE(D.Texts.count(Utf8)) << Utf8;
        }
    for (size_t R = 0; R < Table.Roots.size(); ++R) {
        const std::string Title = "root" + std::to_string(R);
        bool Titled = false;
        // The title must stand alone or be followed by a space, so that "root10 x" does not pass
        // for root1.
        for (const std::string& T : D.Texts) Titled = Titled || T.rfind(Title + " ", 0) == 0 || T == Title;
        EXPECT_TRUE(Titled) << Title;
    }
}

TEST(Sheet, DrawsTheShippedTableWhole) {
    ExpectEveryNodeAndCaption(*tabletest::LoadShippedTable());
}

// The legend speaks the captions' language.
TEST(Sheet, DrawsTheEnglishTableWholeWithAnEnglishLegend) {
    const auto English = tabletest::LoadShippedTable(TBuiltinLayout::US101, "data/en/KeyTable2.ini");
    ExpectEveryNodeAndCaption(*English);
    const TDrawn En = Parse(check::SheetSvg(*English));
    EXPECT_TRUE(En.Texts.count("Kivrel key table"));
    EXPECT_TRUE(En.Texts.count("opens a sub-menu"));
    // The byte E3 leads the UTF-8 form of U+3000 to U+3FFF, the range that holds hiragana and
    // katakana.
    for (const std::string& T : En.Texts)
        EXPECT_EQ(T.find("\xe3"), std::string::npos) << "kana in the English sheet: " << T;
    const TDrawn Ja = Parse(check::SheetSvg(*tabletest::LoadShippedTable()));
    EXPECT_TRUE(Ja.Texts.count("Kivrel キー表"));
    EXPECT_FALSE(Ja.Texts.count("Kivrel key table"));
}

// A raw less-than sign or ampersand in a caption would make Parse fail. No slot links to root1, so
// its caption 孤立 appears only if the sheet goes beyond what can be reached from root0.
TEST(Sheet, EscapesMarkupAndDrawsUnreachableRootsToo) {
    const auto Table = tabletest::BuildTable(R"(<root0><入力>
<入力0><識別子><</識別子><send_key><key_1><</key_1></send_key></入力0>
<入力1><識別子>&</識別子><send_key><key_1>&</key_1></send_key></入力1>
<入力2><識別子>"></識別子><send_key><key_1>></key_1></send_key></入力2>
<入力3><識別子>
二行
</識別子><link>root0</link></入力3>
<入力4><識別子>深く</識別子><入力><入力0><識別子>更に</識別子><入力><入力0><識別子>底</識別子></入力0></入力></入力0></入力></入力4>
</入力></root0>
<root1><入力><入力0><識別子>孤立</識別子></入力0></入力></root1>
)");
    // Four nodes: root0, the menu under 深く, the menu under 更に inside it, and root1.
    ASSERT_EQ(Table->Nodes().size(), 4u);
    ExpectEveryNodeAndCaption(*Table);
}
#else
TEST(Sheet, NeedsLibxml2) { GTEST_SKIP() << "built without libxml2"; }
#endif

// Needs no XML parser, so it runs in builds without libxml2 too. RunSheet returns 0 on success and
// 2 both for an output it cannot write and for a missing table.
TEST(Sheet, RunSheetWritesTheFileOrSaysWhyNot) {
    const auto Dir = std::filesystem::temp_directory_path() / "kivrel-sheet-test";
    std::filesystem::create_directories(Dir);
    const std::string Table = tabletest::SourcePath("data/KeyTable2.ini");
    std::ostringstream Err;
    const std::string Out = (Dir / "sheet.svg").string();
    ASSERT_EQ(check::RunSheet(Out, Table, TBuiltinLayout::JP106, Err), 0) << Err.str();
    EXPECT_EQ(check::ReadFileBytes(Out).rfind("<?xml", 0), 0u);
    EXPECT_EQ(check::RunSheet((Dir / "no" / "such" / "dir.svg").string(), Table,
                              TBuiltinLayout::US101, Err), 2);  // a file that cannot be written
    // Err is not cleared between runs, so the message is searched for instead of compared whole.
    EXPECT_NE(Err.str().find("dir.svg: cannot write: the folder " + (Dir / "no" / "such").string() +
                             " does not exist"),
              std::string::npos) << Err.str();
    EXPECT_EQ(check::RunSheet(Out, (Dir / "missing.ini").string(), TBuiltinLayout::US101, Err), 2);
    std::filesystem::remove_all(Dir);
}

}  // namespace
}  // namespace kivrel
