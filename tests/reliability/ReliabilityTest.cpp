// Texts no user writes but any file may hold: a million nested menus, a
// hundred megabytes, one huge line, nothing but "<", invalid Shift-JIS, a
// lead byte at the end. Each gives a table or the error the rules give,
// never a crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "base/SysUtils.h"
#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"
#include "tests/reliability/LargeTables.h"

using namespace kivrel;

namespace {

using test::DeepTable;
using test::LargeTable;
using test::SlotName;
using test::Tagged;

const std::string Menu = "\x93\xfc\x97\xcd";               // 入力
const std::string Caption = "\x8e\xaf\x95\xca\x8e\x71";    // 識別子

class Reliability : public ::testing::Test {
protected:
    // Keyboard must stay declared before Scope, which is constructed from it: members are built in
    // this order and destroyed in reverse, so Scope is gone before Keyboard.
    TBuiltinKeyboard Keyboard{TBuiltinLayout::US101};
    TKeyboardScope Scope{Keyboard};

    // A large table built and checked from end to end.
    void CheckLarge(size_t Size, const std::string& LineEnd) {
        size_t Roots = 0, Nodes = 0;
        const std::string Text = LargeTable(Size, LineEnd, Roots, Nodes);
        ASSERT_GE(Text.size(), Size);
        const TKeyToString Table(Text);
        ASSERT_EQ(Table.Roots.size(), Roots);
        ASSERT_EQ(Table.Nodes().size(), Nodes);
        const TLinkNode& Last = *Table.Roots.back();
        // The literal is split because a hex escape takes in every hex digit after it, and the 5
        // would become part of \xa9.
        EXPECT_EQ(Last.Identifiers[5], "\x82\xa9" "5");
        // The three notations of the table in order: 065S gives 65 with the flag set, a gives 65
        // without it, 013 gives 13.
        EXPECT_EQ(Last.Keys[0], (std::vector<TKeyStroke>{{65, true}, {65}, {13}}));
        // The last root's link wraps round to root0.
        EXPECT_EQ(Last.Links[6], Table.Roots[0]);
        // Down the chain of sub-menus of the last root: each leads back to it.
        const TLinkNode* Node = &Last;
        // Eight steps match the Depth constant in LargeTable; change both together.
        for (int D = 0; D < 8; ++D) Node = Node->Links[7];
        EXPECT_EQ(Node->Root, &Last);
        // The deepest menu is written without a slot 7, and a slot that opens nothing links back
        // to its root.
        EXPECT_EQ(Node->Links[7], &Last);
        EXPECT_EQ(Node->Identifiers[0], "\x82\xa9" "0");
    }
};

TEST_F(Reliability, AMillionNestedSubMenus) {
    constexpr size_t Depth = 1000000;
    const std::string Text = DeepTable(Depth);
    // On the heap so that the destructor runs at the reset below, as a step of the test.
    auto Table = std::make_unique<TKeyToString>(Text);
    ASSERT_EQ(Table->Nodes().size(), Depth);  // the root and Depth - 1 sub-menus
    TLinkNode* Node = Table->Roots[0];
    for (size_t D = 1; D < Depth; ++D) {
        // A link equal to Root means the slot opens no sub-menu. Without this check a chain that
        // ended early would send the walk back to the root and round again.
        ASSERT_NE(Node->Links[0], Node->Root) << "depth " << D;
        Node = Node->Links[0];
    }
    EXPECT_EQ(Node->Identifiers[0], "deep");
    EXPECT_EQ(Node->Root, Table->Roots[0]);
    EXPECT_EQ(Node->Links[0], Table->Roots[0]);
    Table.reset();  // destroyed without following the nesting either
}

TEST_F(Reliability, AHundredMegabytes) {
    CheckLarge(test::ScaledForAsan(100u << 20, 10u << 20, "the 100 MB table is scaled down to 10 MB"), "\r\n");
}

TEST_F(Reliability, OneHugeLine) {
    CheckLarge(test::ScaledForAsan(32u << 20, 4u << 20, "the 32 MB line is scaled down to 4 MB"), "");
}

// Error and Caption0 exclude each other: a case that must fail leaves Caption0 empty, and one that
// must build leaves Error empty.
struct TOddCase {
    const char* Why;
    std::string Text;
    std::string Error;     // the message; empty when the table builds
    std::string Caption0;  // when it builds: slot 0 of root 0
};

// Reliability already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OddTexts : public Reliability, public ::testing::WithParamInterface<TOddCase> {};

TEST_P(OddTexts, GiveATableOrTheirError) {
    const TOddCase& C = GetParam();
    try {
        const TKeyToString Table(C.Text);
        // Both wrong outcomes are caught: building when an error was due fails here, and an error
        // when a table was due fails in the handler, where its message is compared with an empty
        // string.
        EXPECT_TRUE(C.Error.empty()) << C.Why << ": built";
        EXPECT_EQ(Table.Roots[0]->Identifiers[0], C.Caption0) << C.Why;
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), C.Error) << C.Why;
    }
}

const std::string Range(RangeErrorText);
const std::string Root0 = Tagged("root0", Tagged(Menu, Tagged(SlotName(0), Tagged(Caption, "ok"))));
// 8388608 characters: a scanner that read on to the end of the text from each < would take about
// 35 trillion steps, so a search that is not linear shows as a hang.
const std::string Lts(8u << 20, '<');

INSTANTIATE_TEST_SUITE_P(
    Reliability, OddTexts,
    ::testing::Values(
        TOddCase{"only <", Lts, Range, ""},
        TOddCase{"only < and a >: one tag, never closed", Lts + ">" + Root0, Range, ""},
        TOddCase{"a line of < before the table", Lts + "\r\n" + Root0, "", "ok"},
        TOddCase{"< then > on one line: one tag, never closed",
                 std::string(4u << 20, '<') + std::string(4u << 20, '>') + Root0, Range, ""},
        TOddCase{"<> is no tag", [] {
                     std::string T;
                     // An empty name makes no tag, so these two million bytes count as plain text
                     // and the root0 after them is still found.
                     for (int I = 0; I < 1000000; ++I) T += "<>";
                     return T + Root0;
                 }(), "", "ok"},
        TOddCase{"every tag after a lead byte is text", "\x81<root0>\x81<" + Menu + ">\x81</root0>", Range, ""},
        TOddCase{"invalid second bytes kept byte for byte",
                 Tagged("root0", Tagged(Menu, Tagged(SlotName(0), Tagged(Caption, "\x81\x7f\xfc\xfc\xa0\x80")))),
                 "", "\x81\x7f\xfc\xfc\xa0\x80"},
        TOddCase{"a lead byte at the end", Root0 + "\x81", "", "ok"},
        TOddCase{"a lead byte ending a closing tag's name", "<root0></root0\x81>", Range, ""},
        TOddCase{"a lead byte ending the text inside an element", "<root0>\x81", Range, ""},
        TOddCase{"a NUL ends the text", Root0.substr(0, 20) + std::string(1, '\0') + Root0, Range, ""},
        TOddCase{"half a million unclosed tags", [] {
                     std::string T;
                     // The names all differ and none is ever closed; the error is due even though
                     // a whole root0 follows.
                     for (int I = 0; I < 500000; ++I) T += "<a" + std::to_string(I) + ">";
                     return T + Root0;
                 }(), Range, ""},
        TOddCase{"half a million stray closing tags inside a caption", [] {
                     std::string T;
                     // No <a> is open, so these stay part of the caption, which runs on to its own
                     // closing tag.
                     for (int I = 0; I < 500000; ++I) T += "</a>";
                     return Tagged("root0", Tagged(Menu, Tagged(SlotName(0), Tagged(Caption, T))));
                 }(), "", [] {
                     std::string T;
                     // The expected caption is the same 2,000,000 bytes, with nothing dropped.
                     for (int I = 0; I < 500000; ++I) T += "</a>";
                     return T;
                 }()}));

}  // namespace
