#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/SysUtils.h"
#include "keytable/KeyTableProblem.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "tests/support/RecordingKeyboard.h"
#include "tests/support/TestText.h"

using namespace kivrel;
using kivrel::test::Sj;

namespace {

const std::string Range = std::string(RangeErrorText);
// Text is the exact piece that failed to convert, not the whole element, so a case also fixes
// where the loader cuts it: the link rootx expects Convert("x").
std::string Convert(std::string_view Text) { return FormatMessage(ConvertErrorFormat, Text); }

// Alt comes before Kana here, while SendKey sends the Kana event before the Alt one. All four are
// bool, so a swapped pair would still compile.
TKeyStroke Key(int32_t Vk, bool Shift = false, bool Ctrl = false, bool Alt = false, bool Kana = false) {
    return {Vk, Shift, Ctrl, Alt, Kana};
}

// A key table of one root whose menu holds Slots (UTF-8).
std::string OneRoot(std::string_view Slots) {
    // The whole text is converted at once, so Slots must still be UTF-8; text already run through
    // Sj would be converted twice. The half-width ｱ becomes one byte here, あ two, and the loader
    // treats specs of one byte differently.
    return Sj("<root0><入力>" + std::string(Slots) + "</入力></root0>");
}

class KeyTable : public ::testing::Test {
protected:
    TRecordingKeyboard Keyboard;
    // Declared after Keyboard, so it is built after it and destroyed before it; the other order
    // would leave the scope with a keyboard that no longer exists.
    TKeyboardScope Scope{Keyboard};

    // The message of the error that building Text raises; empty when it builds.
    std::string ErrorOf(const std::string& Text) {
        // Only Exception and its subclasses become a message; another error passes through and
        // fails the test.
        try {
            TKeyToString Table(Text);
        } catch (const Exception& E) {
            return E.Message();
        }
        return {};
    }
};

std::string ReadWorkedExample() {
    // Binary mode and byte iterators keep line ends and blanks exactly as the file has them. A
    // file that cannot be opened gives no bytes and so an empty text, which BuildsTheWorkedExample
    // rules out first.
    std::ifstream In(KIVREL_TEST_DATA "/WorkedExample.ini", std::ios::binary);
    return KeyTableTextFromBytes(
        std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
}

TEST_F(KeyTable, BuildsTheWorkedExample) {
    const std::string Text = ReadWorkedExample();
    ASSERT_FALSE(Text.empty());
    TKeyToString T(Text);
    // Nodes lists the roots first and the sub-menus after them, so with two roots the only
    // sub-menu is at index 2. ASSERT ends the test here on a wrong count, before the indexes below
    // could run past the end.
    ASSERT_EQ(T.Roots.size(), 2u);
    ASSERT_EQ(T.Nodes().size(), 3u);
    TLinkNode* R0 = T.Roots[0];
    TLinkNode* R1 = T.Roots[1];
    TLinkNode* S = T.Nodes()[2].get();
    EXPECT_EQ(T.CurrentNode, R0);
    EXPECT_EQ(T.Direction, 0);

    // A root is its own Root; a sub-menu's Root is the root it hangs under.
    EXPECT_EQ(R0->Root, R0);
    EXPECT_EQ(S->Root, R0);
    EXPECT_EQ(R1->Root, R1);
    EXPECT_FALSE(S->IsRoot());

    const std::vector<TKeyStroke> None;
    const TKeyStroke k = Key('K'), a = Key('A'), i = Key('I');
    struct TRow {
        TLinkNode* Node;
        int Slot;
        std::string Caption;
        std::vector<TKeyStroke> Keys;
        TLinkNode* Next;
    };
    // A slot with neither link nor sub-menu leads to the Root of its node: slot 1 leads to R0 from
    // R0, to R0 from S and to R1 from R1. In R1, slot 0 sends Shift+A and stays, while slot 4
    // sends Ctrl+A and goes to R0.
    const TRow Rows[] = {
        {R0, 0, Sj("か行"), None, S},          {R0, 1, "", None, R0},
        {R0, 2, Sj("改行"), {Key(13)}, R0},    {R0, 3, "", None, R0},
        {R0, 4, Sj("後退"), {Key(8)}, R0},     {R0, 5, "", None, R0},
        {R0, 6, Sj("英字"), None, R1},         {R0, 7, "", None, R0},
        {S, 0, Sj("か"), {k, a}, R0},          {S, 2, Sj("き"), {k, i}, R0},
        {S, 1, "", None, R0},                  {S, 4, "", None, R0},
        {S, 7, "", None, R0},                  {R1, 0, "A", {Key(65, true)}, R1},
        {R1, 4, Sj("全選択"), {Key(65, false, true)}, R0},
        {R1, 6, Sj("かな"), None, R0},         {R1, 1, "", None, R1},
        {R1, 2, "", None, R1},                 {R1, 7, "", None, R1},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(testing::Message() << "slot " << Row.Slot);
        EXPECT_EQ(Row.Node->Identifiers[Row.Slot], Row.Caption);
        EXPECT_EQ(Row.Node->Keys[Row.Slot], Row.Keys);
        EXPECT_EQ(Row.Node->Links[Row.Slot], Row.Next);
    }
}

TEST_F(KeyTable, WalksTheWorkedExample) {
    TKeyToString T(ReadWorkedExample());
    TLinkNode* R0 = T.Roots[0];
    TLinkNode* R1 = T.Roots[1];
    EXPECT_FALSE(T.TargetIsRoot());  // up enters the sub-menu
    T.Commit();
    EXPECT_EQ(T.Current(), T.Nodes()[2].get());
    EXPECT_TRUE(Keyboard.Events.empty());
    T.SetDirection(2);
    T.Commit();
    EXPECT_EQ(T.Current(), R0);
    // A keystroke is ten events: four for the modifiers, the key's press and release, and four
    // modifier releases. The two keys of き make 20, with the presses at indexes 4 and 14.
    ASSERT_EQ(Keyboard.Events.size(), 20u);
    EXPECT_EQ(Keyboard.Events[4], (TKeyEvent{'K', 0, 0, 0}));
    EXPECT_EQ(Keyboard.Events[14], (TKeyEvent{'I', 0, 0, 0}));
    T.SetDirection(6);
    EXPECT_TRUE(T.TargetIsRoot());
    EXPECT_EQ(T.Target(), R1);
    T.Commit();
    EXPECT_EQ(T.Current(), R1);
    T.SetDirection(0);
    // Cleared so that the indexes below count from this commit and not from the 20 events of き.
    Keyboard.Events.clear();
    T.Commit();
    EXPECT_EQ(T.Current(), R1);
    ASSERT_EQ(Keyboard.Events.size(), 10u);
    EXPECT_EQ(Keyboard.Events[0], (TKeyEvent{0x10, 0, 0, 0}));  // Shift pressed
    EXPECT_EQ(Keyboard.Events[4], (TKeyEvent{65, 0, 0, 0}));
}

struct TFailureCase {
    const char* Why;
    std::string Text;
    std::string Message;
};

class KeyTableFailures : public KeyTable, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(KeyTableFailures, FailWithTheMessageOfTheFirstFailingStep) {
    // A text that builds gives an empty message, which no case expects, so an unexpected success
    // fails as well.
    EXPECT_EQ(ErrorOf(GetParam().Text), GetParam().Message) << GetParam().Why;
}

// A link loses its first four bytes and the rest has to be an integer. With the link on its own
// line those four are CR, LF, r and o, so ot0 and the line break after it end up in the message.
// An integer that names no root raises the range error instead. The last three cases hold two
// errors each and fix the order of the steps: slots by number, not by place in the text, and
// within a slot the sub-menu and the link before the keys.
INSTANTIATE_TEST_SUITE_P(
    Loader, KeyTableFailures,
    ::testing::Values(
        TFailureCase{"empty text", "", Range},
        TFailureCase{"only root1", Sj("<root1><入力></入力></root1>"), Range},
        TFailureCase{"roots not top-level", Sj("<x><root0></root0></x>"), Range},
        TFailureCase{"stray opening tag hides the roots", Sj("<注意>\r\n<root0></root0>"), Range},
        TFailureCase{"link not an integer", OneRoot("<入力0><link>rootx</link></入力0>"), Convert("x")},
        TFailureCase{"link with a trailing space", OneRoot("<入力0><link>root2 </link></入力0>"),
                     Convert("2 ")},
        TFailureCase{"link of four bytes", OneRoot("<入力0><link>root</link></入力0>"), Convert("")},
        TFailureCase{"link on its own line", OneRoot("<入力0><link>\r\nroot0\r\n</link></入力0>"),
                     Convert("ot0\r\n")},
        TFailureCase{"link below 0", OneRoot("<入力0><link>root-1</link></入力0>"), Range},
        TFailureCase{"link past the last root", OneRoot("<入力0><link>root1</link></入力0>"), Range},
        TFailureCase{"link to a root after a gap",
                     Sj("<root0><入力><入力0><link>root2</link></入力0></入力></root0><root2></root2>"),
                     Range},
        TFailureCase{"key spec without three digits",
                     OneRoot("<入力0><send_key><key_1>65S</key_1></send_key></入力0>"), Convert("65S")},
        TFailureCase{"key spec of a double-byte character",
                     OneRoot("<入力0><send_key><key_1>あ</key_1></send_key></入力0>"), Convert(Sj("あ"))},
        TFailureCase{"one byte no key types",
                     OneRoot("<入力0><send_key><key_1>ｱ</key_1></send_key></入力0>"), Range},
        TFailureCase{"the first failing step wins: slot 1 link before slot 2 key",
                     OneRoot("<入力2><send_key><key_1>zz</key_1></send_key></入力2>"
                             "<入力1><link>rootq</link></入力1>"),
                     Convert("q")},
        TFailureCase{"a sub-menu is built before its slot's keys",
                     OneRoot("<入力0><send_key><key_1>zz</key_1></send_key>"
                             "<入力><入力5><link>rooty</link></入力5></入力></入力0>"),
                     Convert("y")},
        TFailureCase{"within a slot the link comes before the keys",
                     OneRoot("<入力0><send_key><key_1>zz</key_1></send_key><link>rootq</link></入力0>"),
                     Convert("q")}));

// Roots are found by number, not by place in the text: root1 stands before root0 here. Numbering
// ends at the first missing one, so without a root3 the root4 is left out. Of two elements named
// root0 the first counts.
TEST_F(KeyTable, RootsAreNumberedWithoutAGap) {
    TKeyToString T(Sj("<root1><入力><入力0><識別子>one</識別子></入力0></入力></root1>"
                      "<root0><入力><入力0><識別子>zero</識別子></入力0></入力></root0>"
                      "<root2></root2><root4></root4><root0>second</root0>"));
    ASSERT_EQ(T.Roots.size(), 3u);
    EXPECT_EQ(T.Roots[0]->Identifiers[0], "zero");
    EXPECT_EQ(T.Roots[1]->Identifiers[0], "one");
    // root2 has no menu at all and still becomes a node with eight default slots.
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(T.Roots[2]->Links[I], T.Roots[2]);
        EXPECT_TRUE(T.Roots[2]->Keys[I].empty());
    }
}

// A blank slot body gives the same slot as no element at all. 入力8 is past the last slot and 入力00
// is not taken for slot 0, so their captions x and y appear nowhere.
TEST_F(KeyTable, DefaultSlots) {
    TKeyToString T(OneRoot("<入力3>\r\n</入力3><入力8><識別子>x</識別子></入力8><入力5></入力5>"
                           "<入力00><識別子>y</識別子></入力00>"));
    TLinkNode* R = T.Roots[0];
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(R->Identifiers[I], "");
        EXPECT_TRUE(R->Keys[I].empty());
        EXPECT_EQ(R->Links[I], R);
    }
    EXPECT_EQ(T.Nodes().size(), 1u);
}

// With the first four bytes gone, the links of slots 1 to 4 leave " 1", "01", "$1" and "1", which
// all convert to 1; the word before the number is not compared, as abcd1 shows. The empty link of
// slot 5 counts as no link, unlike the bare word root, which fails to convert.
TEST_F(KeyTable, SlotContents) {
    TKeyToString T(Sj("<root0><入力>"
                      "<入力0><入力></入力><link>root1</link></入力0>"
                      "<入力1><link>root 1</link></入力1>"
                      "<入力2><link>root01</link></入力2>"
                      "<入力3><link>root$1</link></入力3>"
                      "<入力4><link>abcd1</link></入力4>"
                      "<入力5><link></link><識別子>\r\n三行\r\n</識別子></入力5>"
                      "<入力6><識別子>送</識別子><send_key><key_1>013</key_1></send_key>"
                      "<入力><入力2><識別子>深</識別子></入力2></入力></入力6>"
                      "</入力></root0><root1></root1>"));
    TLinkNode* R0 = T.Roots[0];
    TLinkNode* R1 = T.Roots[1];
    ASSERT_EQ(T.Nodes().size(), 4u);
    // Sub-menus follow the roots in the order of their slots: the empty one of slot 0, then that
    // of slot 6.
    TLinkNode* Empty = T.Nodes()[2].get();
    TLinkNode* Deep = T.Nodes()[3].get();
    EXPECT_EQ(R0->Links[0], Empty);  // the sub-menu wins over the link
    for (int I = 0; I < 8; ++I) EXPECT_EQ(Empty->Links[I], R0);
    for (int S = 1; S <= 4; ++S) EXPECT_EQ(R0->Links[S], R1) << S;
    EXPECT_EQ(R0->Links[5], R0);
    // The caption keeps the line breaks around it; the loader trims nothing.
    EXPECT_EQ(R0->Identifiers[5], Sj("\r\n三行\r\n"));
    // One slot can hold both keystrokes and a sub-menu; neither pushes out the other.
    EXPECT_EQ(R0->Links[6], Deep);
    EXPECT_EQ(R0->Keys[6], std::vector<TKeyStroke>{Key(13)});
    EXPECT_EQ(R0->Identifiers[6], Sj("送"));
    EXPECT_EQ(Deep->Identifiers[2], Sj("深"));
    EXPECT_EQ(Deep->Root, R0);
}

struct TSpecCase {
    std::string Spec;
    TKeyStroke Key;
};

class KeySpecs : public KeyTable, public ::testing::WithParamInterface<TSpecCase> {};

TEST_P(KeySpecs, GiveTheirKeystroke) {
    TKeyToString T(OneRoot("<入力0><send_key><key_1>" + GetParam().Spec + "</key_1></send_key></入力0>"));
    // The count is asserted first because the next line reads element 0, which an empty list does
    // not have.
    ASSERT_EQ(T.Roots[0]->Keys[0].size(), 1u);
    EXPECT_EQ(T.Roots[0]->Keys[0][0], GetParam().Key) << "'" << GetParam().Spec << "'";
}

// A spec of one byte is a character looked up in the layout, so "9" is the key of that digit. In a
// longer one the first three bytes are converted to an integer and S, C, A and K are looked for in
// the rest: "09" is key 9, "0013" converts "001" and gives key 1, and the lower-case letters of
// "065sc" set nothing. An empty spec gives key 0 instead of an error. 999 and -1 load too, since
// the range of a key code is checked when it is sent.
INSTANTIATE_TEST_SUITE_P(
    Loader, KeySpecs,
    ::testing::Values(TSpecCase{"a", Key('A')}, TSpecCase{"A", Key('A', true)},
                      TSpecCase{"9", Key('9')}, TSpecCase{"09", Key(9)}, TSpecCase{" 9", Key(9)},
                      TSpecCase{"013", Key(13)}, TSpecCase{"13", Key(13)},
                      TSpecCase{"065S", Key(65, true)}, TSpecCase{"065CS", Key(65, true, true)},
                      TSpecCase{"065SCAK", Key(65, true, true, true, true)},
                      TSpecCase{"065sc", Key(65)}, TSpecCase{"065 S", Key(65, true)},
                      TSpecCase{" 65S", Key(65, true)}, TSpecCase{"0013", Key(1)},
                      TSpecCase{"065SS", Key(65, true)}, TSpecCase{"", Key(0)},
                      TSpecCase{" ", Key(' ')}, TSpecCase{"999", Key(999)},
                      TSpecCase{"-01", Key(-1)}, TSpecCase{"$41", Key(0x41)},
                      TSpecCase{"x41K", Key(0x41, false, false, false, true)}));

// Keystrokes are fetched as key_1, key_2 and so on until a number is missing, wherever they stand
// in the text. Slot 0 has no key_4, so its key_5 is dropped; slot 1 has no key_2 and keeps only a.
// The name must match exactly: key_01 is not key_1.
TEST_F(KeyTable, KeystrokesInTheOrderOfTheirNumbers) {
    TKeyToString T(OneRoot("<入力0><send_key><key_2>b</key_2><key_1>a</key_1><key_3>c</key_3>"
                           "<key_5>e</key_5></send_key></入力0>"
                           "<入力1><send_key><key_1>a</key_1><key_3>c</key_3></send_key></入力1>"
                           "<入力2><send_key></send_key></入力2>"
                           "<入力3><send_key><key_01>a</key_01></send_key></入力3>"));
    EXPECT_EQ(T.Roots[0]->Keys[0], (std::vector<TKeyStroke>{Key('A'), Key('B'), Key('C')}));
    EXPECT_EQ(T.Roots[0]->Keys[1], std::vector<TKeyStroke>{Key('A')});
    EXPECT_TRUE(T.Roots[0]->Keys[2].empty());
    EXPECT_TRUE(T.Roots[0]->Keys[3].empty());
}

// An index outside 0 to 7 is reported by the result, not by an error, and slot 0 stays empty. 7 is
// the last slot accepted.
TEST_F(KeyTable, LoadSendKeysRefusesSlotsOutsideTheNode) {
    TKeyToString T(Sj("<root0></root0>"));
    TLinkNode& R = *T.Roots[0];
    EXPECT_FALSE(LoadSendKeys(R, 8, "<key_1>a</key_1>"));
    EXPECT_FALSE(LoadSendKeys(R, -1, "<key_1>a</key_1>"));
    EXPECT_TRUE(R.Keys[0].empty());
    EXPECT_TRUE(LoadSendKeys(R, 7, "<key_1>a</key_1>"));
    EXPECT_EQ(R.Keys[7], std::vector<TKeyStroke>{Key('A')});
}

TEST_F(KeyTable, TraceNamesTheFailingElement) {
    const std::string Text = OneRoot("<入力0><send_key><key_1>a</key_1><key_2>65S</key_2></send_key></入力0>");
    TKeyTableTrace Trace;
    // The trace is held outside the table because the constructor throws and leaves no table to
    // ask.
    EXPECT_THROW(TKeyToString(Text, &Trace), EConvertError);
    EXPECT_EQ(Trace.ElementName, "key_2");
    // ElementPos counts bytes from the start of the whole text, not of the slot, and points at the
    // opening tag rather than the content after it.
    EXPECT_EQ(Text.compare(Trace.ElementPos, 7, "<key_2>"), 0);
}

// The navigation rules on a small table: R0 slot 0 keys a,b,c with a
// sub-menu two deep; slot 1 keys only; slot 2 links to R1; slot 3 holds
// a keystroke that cannot be sent in the middle.
class Navigation : public KeyTable {
protected:
    // The keyboard and the scope of the base class are built before T and destroyed after it, so
    // the letters are looked up in the recording keyboard. The key code 300 loads without an error
    // and fails only when slot 3 is committed.
    TKeyToString T{Sj("<root0><入力>"
                      "<入力0><send_key><key_1>a</key_1></send_key>"
                      "<入力><入力1><入力><入力4><識別子>deep</識別子></入力4></入力></入力1></入力></入力0>"
                      "<入力1><send_key><key_1>b</key_1></send_key></入力1>"
                      "<入力2><link>root1</link></入力2>"
                      "<入力3><send_key><key_1>c</key_1><key_2>300</key_2><key_3>d</key_3></send_key></入力3>"
                      "<入力5><入力></入力></入力5>"
                      "</入力></root0><root1></root1>")};
};

TEST_F(Navigation, SetDirectionIgnoresValuesOutsideTheRange) {
    // 3 is set first so that an ignored value can be told from one that puts the direction back to
    // 0.
    T.SetDirection(3);
    T.SetDirection(8);
    T.SetDirection(-2);
    EXPECT_EQ(T.Direction, 3);
    T.SetDirection(-1);
    EXPECT_EQ(T.Direction, -1);
    // -1 is the centre of the stick: no slot is chosen and the target is the current node, here a
    // root.
    EXPECT_EQ(T.Target(), T.Current());
    EXPECT_TRUE(T.TargetIsRoot());
}

TEST_F(Navigation, CenterCommitsNothing) {
    T.SetDirection(-1);
    T.Commit();
    EXPECT_TRUE(Keyboard.Events.empty());
    EXPECT_EQ(T.Current(), T.Roots[0]);
}

TEST_F(Navigation, KeysThenSubMenuThenBackToTheRootFromTwoDeep) {
    T.Commit();  // direction 0 from construction
    // The slot sends its one keystroke, a, and then enters the sub-menu.
    EXPECT_EQ(Keyboard.Events.size(), 10u);
    TLinkNode* Sub = T.Current();
    EXPECT_FALSE(Sub->IsRoot());
    T.SetDirection(1);
    EXPECT_FALSE(T.TargetIsRoot());
    T.Commit();
    TLinkNode* Deep = T.Current();
    EXPECT_EQ(Deep->GetIdentifier(4), "deep");
    T.SetDirection(4);
    // Slot 4 has a caption but no link, so it leads to the node's Root, which is the same R0 at
    // any depth.
    EXPECT_TRUE(T.TargetIsRoot());
    T.Commit();
    EXPECT_EQ(T.Current(), T.Roots[0]);  // never the sub-menu one level up
}

TEST_F(Navigation, KeysOnARootRepeat) {
    T.SetDirection(1);
    T.Commit();
    // A commit leaves the direction as it was, and slot 1 leads back to the root it is in, so the
    // second commit sends b again.
    T.Commit();
    EXPECT_EQ(T.Current(), T.Roots[0]);
    EXPECT_EQ(Keyboard.Events.size(), 20u);
    EXPECT_EQ(T.Direction, 1);
}

TEST_F(Navigation, LinkToAnotherRoot) {
    T.SetDirection(2);
    EXPECT_TRUE(T.TargetIsRoot());
    T.Commit();
    EXPECT_EQ(T.Current(), T.Roots[1]);
    T.SetDirection(5);  // a default slot of R1 leads to R1 itself
    T.Commit();
    EXPECT_EQ(T.Current(), T.Roots[1]);
}

TEST_F(Navigation, EmptySubMenu) {
    T.SetDirection(5);
    EXPECT_FALSE(T.TargetIsRoot());
    // An empty menu element still makes a node of its own, unlike a missing one. Its slots lead to
    // R0 and not to itself, because it is not a root.
    for (int I = 0; I < 8; ++I) EXPECT_EQ(T.Target()->GetIdentifier(I), "");
    T.Commit();
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(T.Current()->Links[I], T.Roots[0]);
        EXPECT_TRUE(T.Current()->Keys[I].empty());
    }
}

TEST_F(Navigation, AFailingKeystrokeStopsTheCommitAndKeepsTheState) {
    T.SetDirection(3);
    // The failed commit leaves node and direction unchanged and remembers no progress, so the
    // second attempt starts with c again and gives the same 18 events.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        Keyboard.Events.clear();
        EXPECT_THROW(T.Commit(), ERangeError);
        // c sent whole, then only the eight modifier events of 300, never d.
        ASSERT_EQ(Keyboard.Events.size(), 18u);
        EXPECT_EQ(Keyboard.Events[4].VirtualKey, 'C');
        // Indexes 10 to 17 belong to 300: four modifier events and four releases, with no key
        // event between them.
        for (size_t I = 10; I < 18; ++I) EXPECT_NE(Keyboard.Events[I].VirtualKey, 'D');
        EXPECT_EQ(T.Current(), T.Roots[0]);
        EXPECT_EQ(T.Direction, 3);
    }
}

TEST_F(Navigation, NodeOperationsCheckTheirIndex) {
    TLinkNode* R = T.Roots[0];
    // A bad index gives an empty caption, but raises the range error when a link or keystrokes are
    // asked for.
    EXPECT_EQ(R->GetIdentifier(-1), "");
    EXPECT_EQ(R->GetIdentifier(8), "");
    EXPECT_THROW(R->GetLink(8), ERangeError);
    EXPECT_THROW(R->GetLink(-1), ERangeError);
    EXPECT_THROW(R->SendSlotKeys(8), ERangeError);
    // The slot index is checked before the first modifier event, so here nothing is sent, unlike
    // with a key code out of range.
    EXPECT_TRUE(Keyboard.Events.empty());
}

}  // namespace

// ---- What is wrong with a file, in words ------------------------------------

TEST(KeyTableProblem, FilesNoCodePage932TableCanBeAreNamedByTheirEncoding) {
    const std::string Table = Sj("<root0><入力><入力0><識別子>か</識別子></入力0></入力></root0>\r\n");
    const std::string Utf8 = "<root0><\xE5\x85\xA5\xE5\x8A\x9B><\xE5\x85\xA5\xE5\x8A\x9B" "0>"
                             "</\xE5\x85\xA5\xE5\x8A\x9B" "0></\xE5\x85\xA5\xE5\x8A\x9B></root0>";
    const struct {
        const char* Why;
        std::string Bytes;
        const char* Encoding;
    } Cases[] = {
        {"UTF-8 tag names", Utf8, "UTF-8"},
        {"a caption tag in UTF-8", "<root0><\xE8\xAD\x98\xE5\x88\xA5\xE5\xAD\x90>", "UTF-8"},
        {"a byte order mark", "\xEF\xBB\xBF" + Utf8, "UTF-8 with a byte order mark"},
        {"a byte order mark before ASCII", "\xEF\xBB\xBF<root0></root0>", "UTF-8 with a byte order mark"},
        {"UTF-16 LE", std::string("\xFF\xFE<\0r\0", 6), "UTF-16 (little-endian)"},
        {"UTF-16 BE", std::string("\xFE\xFF\0<\0r", 6), "UTF-16 (big-endian)"},
        {"UTF-16 LE without a mark", std::string("<\0r\0o\0", 6), "UTF-16 (little-endian)"},
        {"UTF-16 BE without a mark", std::string("\0<\0r\0o", 6), "UTF-16 (big-endian)"},
        // Code page 932 and what merely looks foreign stay tables.
        {"the code page 932 table", Table, ""},
        {"an empty root", "<root0></root0>", ""},
        {"UTF-8 tag names after a code page 932 byte", Utf8 + "\x82\xa0", ""},
        {"UTF-8 captions only", "<root0>\xE3\x81\x8B</root0>", ""},
        {"a mark before code page 932 text", "\xEF\xBB\xBF" + Table, ""},
        {"NUL after the text", std::string("<root0></root0>\0\0x\0", 19), ""},
        {"one NUL first", std::string("\0<root0></root0>", 16), ""},
        {"nothing", "", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ForeignEncoding(C.Bytes), C.Encoding) << C.Why;
    EXPECT_EQ(ForeignEncodingReason("UTF-8"),
              "The file is UTF-8, not Shift-JIS (code page 932), the only encoding of a key table.\n"
              "Save it as Shift-JIS, or build it from a source with kivrel-check --build.");
}

TEST_F(KeyTable, AFailureIsPlacedAndExplained) {
    const auto Describe = [&](const std::string& Text) {
        TKeyTableTrace Trace;
        try {
            TKeyToString Table(Text, &Trace);
        } catch (const Exception&) {
            return DescribeFailure("/t/KeyTable2.ini", Text, Trace);
        }
        return std::string("built");
    };
    // Line 2, column 3: after CR LF and the double-byte "あ".
    EXPECT_EQ(Describe(Sj("<root0><入力><入力1>\r\nあ <link>root3</link></入力1></入力></root0>\r\n<root1></root1>")),
              "/t/KeyTable2.ini, line 2, column 3 (in <link>):\n<link>root3</link>: the table has roots 0-1");
    EXPECT_EQ(Describe(Sj("<root0><入力><入力1><link>root1</link></入力1></入力></root0>")),
              "/t/KeyTable2.ini, line 1, column 17 (in <link>):\n<link>root1</link>: the table has only root0");
    EXPECT_EQ(Describe(Sj("<root0><入力><入力1><link>rootone</link></入力1></入力></root0>")),
              "/t/KeyTable2.ini, line 1, column 17 (in <link>):\n"
              "<link>rootone</link>: \"one\" after the first four bytes is no root number");
    // A long content is cut, line breaks shown as spaces.
    const std::string Long(50, '7');
    EXPECT_EQ(Describe(Sj("<root0><入力><入力1><send_key><key_1>x\r\n" + Long +
                          "</key_1></send_key></入力1></入力></root0>")),
              "/t/KeyTable2.ini, line 1, column 27 (in <key_1>):\n<key_1>x  " + Long.substr(0, 37) +
                  "...</key_1>: \"x  \" is no key code; a key is one character, or a code of three "
                  "digits followed by S, C, A or K (065S)");
    EXPECT_EQ(Describe("<root1></root1>"), "/t/KeyTable2.ini: no <root0> among the top-level elements");
    EXPECT_EQ(Describe(Sj("<root0></root0>")), "built");
}

TEST_F(KeyTable, ACommitOfAKeyCodeNoKeyHasSaysWhich) {
    TKeyToString Table(OneRoot("<入力2><識別子>悪い</識別子><send_key><key_1>065</key_1>"
                               "<key_2>-01</key_2></send_key></入力2>"
                               "<入力3><send_key><key_1>256</key_1></send_key></入力3>"));
    Table.SetDirection(2);
    try {
        Table.Commit();
        ADD_FAILURE() << "committed";
    } catch (const ERangeError& E) {
        EXPECT_EQ(E.Message(), Range);
        EXPECT_EQ(E.Detail(), Sj("<key_2> of \"悪い\": key code -1 is below 0, no key has it."));
    }
    Table.SetDirection(3);
    try {
        Table.Commit();
        ADD_FAILURE() << "committed";
    } catch (const ERangeError& E) {
        EXPECT_EQ(E.Detail(), "<key_1> of \"\": key code 256 is above 255, no key has it.");
    }
}
