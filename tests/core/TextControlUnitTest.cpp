#include <gtest/gtest.h>

#include <string>

#include "keytable/TextControlUnit.h"
#include "tests/support/TestText.h"

using namespace kivrel;
using kivrel::test::Sj;

namespace {

// Holds copies, not views, so a result does not depend on how long the searched text lives.
struct TSplit {
    std::string Before, Content, After, Element;
};

// An empty Element is the sign that nothing was found; an empty Content is not, since a found
// "<ab></ab>" has one too.
TSplit Split(std::string_view Name, std::string_view Text) {
    std::string_view B, C, A, E;
    SplitElement(Name, Text, B, C, A, E);
    return {std::string(B), std::string(C), std::string(A), std::string(E)};
}

struct TGetCase {
    const char* Why;
    std::string Name;
    std::string Text;
    std::string Element;  // what GetElement gives
};

class GetElementCases : public ::testing::TestWithParam<TGetCase> {};

TEST_P(GetElementCases, FindsTheFirstTopLevelElement) {
    const TGetCase& C = GetParam();
    EXPECT_EQ(std::string(GetElement(C.Name, C.Text)), C.Element) << C.Why;
}

// Two rules lie behind many of the empty results: a closing tag met at the top level ends the
// search, and so does an element that is never closed. Thus "<x>1<b>2</b>" gives nothing for "b",
// although a closed b follows. The text with a NUL has its length written out, as it would
// otherwise end at the NUL: 8 bytes, the NUL, 8 bytes make 17.
INSTANTIATE_TEST_SUITE_P(
    Scanner, GetElementCases,
    ::testing::Values(
        TGetCase{"empty text", "a", "", ""},
        TGetCase{"plain element", "a", "x<a>1</a>y", "<a>1</a>"},
        TGetCase{"first of two", "a", "<a>1</a><a>2</a>", "<a>1</a>"},
        TGetCase{"steps over other elements", "b", "<a>1</a><b>2</b>", "<b>2</b>"},
        TGetCase{"stray closing tag hides what follows", "b", "</link><b>2</b>", ""},
        TGetCase{"closing tag between elements", "a", "<a>1</a></x><b>2</b>", "<a>1</a>"},
        TGetCase{"closing tag between elements hides the later", "b", "<a>1</a></x><b>2</b>", ""},
        TGetCase{"unclosed element of another name", "b", "<x>1<b>2</b>", ""},
        TGetCase{"unclosed element of the wanted name", "a", "<a>1 <c></c><a>2</a>", ""},
        TGetCase{"nested same name balances", "a", "<a>1<a>2</a>3</a>4</a>", "<a>1<a>2</a>3</a>"},
        TGetCase{"only inside another element", "b", "<a><b>1</b></a>", ""},
        TGetCase{"name beginning alike", Sj("入力"), Sj("<入力3>x</入力3><入力>y</入力>"),
                 Sj("<入力>y</入力>")},
        TGetCase{"tags of a longer name play no part in balancing", Sj("入力"),
                 Sj("<入力><入力3>a</入力3></入力>"), Sj("<入力><入力3>a</入力3></入力>")},
        TGetCase{"content a single <", "send_key", "<send_key><</send_key>", "<send_key><</send_key>"},
        TGetCase{"content a single >", "send_key", "<send_key>></send_key>", "<send_key>></send_key>"},
        TGetCase{"a < with > later on its line is a tag", "b", "x < y > z\r\n<b>1</b>", ""},
        TGetCase{"a < with no > on its line is text", "b", "x < y\r\n<b>1</b>", "<b>1</b>"},
        TGetCase{"<> is no tag", "b", "<><b>1</b>", "<b>1</b>"},
        TGetCase{"opening tag broken over two lines is no tag", "b", "<x\r\ny><b>1</b>", "<b>1</b>"},
        TGetCase{"case-sensitive closing", "A", "<A>1</a>", ""},
        TGetCase{"space before > closes another name", "a", "<a>1</a ></a>", "<a>1</a ></a>"},
        TGetCase{"inner text with a space", "link 1", "<link 1>x</link 1>", "<link 1>x</link 1>"},
        TGetCase{"pattern characters match literally", "a.b", "<a.b>1</a.b>", "<a.b>1</a.b>"},
        TGetCase{"pattern characters do not act as operators", "a.b", "<a.b>1</axb></a.b>",
                 "<a.b>1</axb></a.b>"},
        TGetCase{"brackets and stars", "[x]*", "<[x]*>1</[x]*>", "<[x]*>1</[x]*>"},
        TGetCase{"empty name is never found", "", "<a>1</a>", ""},
        TGetCase{"a NUL ends the text", "b", std::string("<a>1</a>\0<b>2</b>", 17), ""},
        // 0x83 0x3E is one character: its second byte is no ">".
        TGetCase{"second byte > belongs to a double-byte character", "a\x83>b",
                 "<a\x83>b>1</a\x83>b>", "<a\x83>b>1</a\x83>b>"},
        // 0x81 0x3C: the "<" is a second byte and opens nothing.
        TGetCase{"second byte < opens no tag", "b", "\x81<x>1<b>2</b>", "<b>2</b>"},
        TGetCase{"a lead byte at the very end", "a", "<a>1</a>\x81", "<a>1</a>"}));

TEST(Scanner, SplitGivesTheFourParts) {
    const TSplit S = Split("a", "xx<a>inner</a>yy");
    EXPECT_EQ(S.Before, "xx");
    EXPECT_EQ(S.Content, "inner");
    EXPECT_EQ(S.After, "yy");
    EXPECT_EQ(S.Element, "<a>inner</a>");
}

TEST(Scanner, SplitAtTheEdgesOfTheText) {
    const TSplit S = Split("ab", "<ab></ab>");
    EXPECT_EQ(S.Before, "");
    EXPECT_EQ(S.Content, "");
    EXPECT_EQ(S.After, "");
    EXPECT_EQ(S.Element, "<ab></ab>");
}

// With no element found the whole text goes to After and Before stays empty, even when a
// well-formed element follows the stray closing tag.
TEST(Scanner, SplitWithNothingFoundKeepsTheTextAfter) {
    const TSplit S = Split("b", "</link><b>2</b>");
    EXPECT_EQ(S.Before, "");
    EXPECT_EQ(S.Content, "");
    EXPECT_EQ(S.Element, "");
    EXPECT_EQ(S.After, "</link><b>2</b>");
    const TSplit E = Split("a", "");
    EXPECT_EQ(E.After, "");
    EXPECT_EQ(E.Element, "");
}

TEST(Scanner, NestedContentKeepsTheInnerTags) {
    const TSplit S = Split("a", "<a>1<a>2</a>3</a>");
    EXPECT_EQ(S.Content, "1<a>2</a>3");
}

// Open is the index of the "<" and End the index just past the closing tag: "<x>1</x>" starts at 2
// and is 8 long, so End is 10 and serves as the start of the next search.
TEST(Scanner, FindFirstElementLooksOnlyAtTheFirstTag) {
    size_t Open = 0, End = 0;
    std::string_view Name;
    const std::string Text = "ab<x>1</x><y>2</y>";
    ASSERT_TRUE(FindFirstElement(Text, 0, Open, End, Name));
    EXPECT_EQ(Open, 2u);
    EXPECT_EQ(End, 10u);
    EXPECT_EQ(Name, "x");
    ASSERT_TRUE(FindFirstElement(Text, End, Open, End, Name));
    EXPECT_EQ(Name, "y");
    EXPECT_EQ(Open, 10u);

    // A failure overwrites the results of the search before it: both positions become NoPos and
    // the name becomes empty.
    EXPECT_FALSE(FindFirstElement("</x><y>2</y>", 0, Open, End, Name));
    EXPECT_EQ(Open, NoPos);
    EXPECT_EQ(End, NoPos);
    EXPECT_TRUE(Name.empty());
    EXPECT_FALSE(FindFirstElement("<x>never closed<y>2</y>", 0, Open, End, Name));
    // Position 8 is the end of this 8-byte text: a permitted start with nothing left to find.
    EXPECT_FALSE(FindFirstElement("<x>1</x>", 8, Open, End, Name));
}

TEST(Scanner, ATagMayHoldFurtherOpeningBrackets) {
    // "<a<b>" is one tag named "a<b"; its element closes with "</a<b>".
    EXPECT_EQ(std::string(GetElement("a<b", "<a<b>1</a<b>")), "<a<b>1</a<b>");
}

}  // namespace
