// The main window on the headless backend: start-up, the display rules,
// the buttons, failures and the label geometry.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/headless/HeadlessBackend.h"
#include "tests/forms/FormsTestSupport.h"
#include "ui/AboutForm.h"
#include "ui/MainForm.h"

namespace kivrel {
namespace {

using test::DirectionNames;
using test::KeyTableText;
using test::PressedKeys;

// The headless file store is keyed by this exact string, and the start-up test expects it as the
// single path read, so the spelling has to match what the form asks for.
const std::string FileName = ".\\data\\KeyTable2.ini";

// Root 0: a sub-menu up, Enter right, a slot failing at its second key
// down, a link to root 1 left. Root 1: Shift+A up, back to root 0 left.
const std::string TwoRoots = KeyTableText(
    "<root0>\r\n<IN>\r\n"
    "<IN0><ID>KA</ID>\r\n<IN>\r\n"
    "<IN0><ID>ka</ID><send_key><key_1>k</key_1><key_2>a</key_2></send_key></IN0>\r\n"
    "<IN2><ID>ki</ID><send_key><key_1>k</key_1><key_2>i</key_2></send_key></IN2>\r\n"
    "</IN>\r\n</IN0>\r\n"
    "<IN2><ID>Enter</ID><send_key><key_1>013</key_1></send_key></IN2>\r\n"
    "<IN4><ID>Bad</ID><send_key><key_1>065</key_1><key_2>300</key_2><key_3>066</key_3>"
    "</send_key></IN4>\r\n"
    "<IN6><ID>ABC</ID><link>root1</link></IN6>\r\n"
    "</IN>\r\n</root0>\r\n"
    "<root1>\r\n<IN>\r\n"
    "<IN0><ID>A</ID><send_key><key_1>065S</key_1></send_key></IN0>\r\n"
    "<IN6><ID>back</ID><link>root0</link></IN6>\r\n"
    "</IN>\r\n</root1>\r\n");

using TCaptions = std::vector<std::string>;
// Indexed by label number, which is also the direction number: element 2 is what Label2, to the
// right, shows. Slots the table leaves out show an empty caption.
const TCaptions Root0 = {"KA", "", "Enter", "", "Bad", "", "ABC", ""};
const TCaptions SubMenu = {"ka", "", "ki", "", "", "", "", ""};
const TCaptions Root1 = {"A", "", "", "", "", "", "back", ""};

// The three styles count as emphasis only together; a label that is merely bold is not emphasised
// in these tests.
const TFontStyles Emphasis{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline};

// Stick positions of the directions -1 ... 7.
TPoint StickAt(int Direction) {
    // Y grows downwards and directions run clockwise from up. The centre comes first, so every
    // direction sits one place further on: StickAt(2) reads Positions[3], which is {65535, 32768},
    // full right.
    static const TPoint Positions[] = {{32768, 32768}, {32768, 0},     {65535, 0},
                                       {65535, 32768}, {65535, 65535}, {32768, 65535},
                                       {0, 65535},     {0, 32768},     {0, 0}};
    // There is no range check; Direction must lie in -1 to 7.
    return Positions[Direction + 1];
}

// Drives the real forms through the headless backend. Start builds the application, Move and Press
// feed the joystick and run the message queue, and Captions, Emphasised and Keys read back what
// came of it. FormMain is a global that CreateForm fills in, so the helpers work only between
// Start and App.reset().
class TMainFormTest : public ::testing::Test {
protected:
    // Creates both windows as start-up does, with File as the key table
    // file (none when empty), and shows the main window.
    void Start(std::optional<std::string> File) {
        // An empty string is still a file, of 0 bytes; only nullopt adds none. An entry from an
        // earlier Start stays in the store, so a test that starts several times with different
        // files has to clear Contents itself.
        if (File) Backend.Files.Contents[FileName] = *File;
        // The new application is constructed before the assignment destroys an old one. Tests that
        // start in a loop therefore reset App at the end of each round, so that two never exist at
        // once.
        App = std::make_unique<TApplication>(Backend.Parts());
        App->SetTitle("Kivrel");
        App->CreateForm(FormMain);
        App->CreateForm(FormAbout);
        FormMain->Show();
    }
    // Ends the application while the backend it was given parts of is still whole, before the
    // fixture itself is destroyed.
    void TearDown() override { App.reset(); }

    TLabel* Label(int I) const {
        return dynamic_cast<TLabel*>(FormMain->FindComponent("Label" + std::to_string(I)));
    }
    TCaptions Captions() const {
        TCaptions Result;
        for (int I = 0; I <= 7; ++I) Result.push_back(Label(I)->Caption());
        return Result;
    }
    // The labels that carry the whole emphasis.
    std::vector<int> Emphasised() const {
        std::vector<int> Result;
        // Adding the emphasis to a style that already contains it changes nothing, and that is the
        // test. Emphasis plus strike-out counts, because the sum equals the style; bold plus
        // strike-out does not, because italic and underline would be added.
        for (int I = 0; I <= 7; ++I)
            if (Label(I)->Font().Style() + Emphasis == Label(I)->Font().Style())
                Result.push_back(I);
        return Result;
    }
    // The queue is run before returning, so a test can check captions and emphasis on its next
    // line. A failed ASSERT here leaves only this helper, not the calling test.
    void Move(int Direction) {
        const TPoint P = StickAt(Direction);
        ASSERT_TRUE(Backend.Joystick.Move(P.X, P.Y)) << "the joystick is not captured";
        Backend.Windows.ProcessMessages();
    }
    // ButtonsHeld is the whole mask sent with the message, so several buttons can be held at once;
    // it does not say which of them was just pressed.
    void Press(uint32_t ButtonsHeld) {
        ASSERT_TRUE(Backend.Joystick.ButtonDown(ButtonsHeld)) << "the joystick is not captured";
        Backend.Windows.ProcessMessages();
    }
    // Lists the keys pressed without their modifiers: Shift+A reads as {0x41}, and the ten raw
    // events of button 3 read as {0x19}.
    std::vector<int> Keys() const { return PressedKeys(Backend.Keys.Events); }

    // The order of these three members matters. Keyboard is built on Backend.Keys and App on
    // Backend.Parts(), so Backend must be constructed first and, as members are destroyed in
    // reverse, go last.
    THeadlessBackend Backend;
    TKeyboardScope Keyboard{Backend.Keys};
    std::unique_ptr<TApplication> App;
};

// ---- Start-up ------------------------------------------------------------------

TEST_F(TMainFormTest, StartsWithTheDirectionNamesAndCapturesTheJoystick) {
    Start(TwoRoots);
    EXPECT_TRUE(Backend.Windows.ErrorBoxes.empty());
    ASSERT_NE(FormMain->KeyTable, nullptr);
    // Loading a table does not change the labels; its captions appear with the first joystick
    // message that shows a node.
    EXPECT_EQ(Captions(), DirectionNames);
    EXPECT_TRUE(Emphasised().empty());
    ASSERT_EQ(Backend.Joystick.Captures.size(), 1u);
    const auto& C = Backend.Joystick.Captures[0];
    EXPECT_EQ(C.Window, FormMain->Handle());
    // Joystick 0 is the one whose messages are the MM_JOY1 ones, which the form handles.
    EXPECT_EQ(C.JoyId, 0u);
    EXPECT_EQ(C.PeriodMs, 30u);
    EXPECT_TRUE(C.Changed);
    EXPECT_EQ(Backend.Files.Read, std::vector<std::string>{FileName});
}

// The identifier is three bytes in the file, "\nX\n", and five in the table, "\r\nX\r\n": each
// line feed gains a carriage return and the breaks around X are not trimmed away.
TEST_F(TMainFormTest, ALineFeedOnlyFileReachesTheTableWithCrLf) {
    // A caption over three lines keeps its breaks, as CR LF.
    Start(KeyTableText("<root0>\n<IN>\n<IN3><ID>\nX\n</ID></IN3>\n</IN>\n</root0>"));
    ASSERT_NE(FormMain->KeyTable, nullptr);
    EXPECT_TRUE(Backend.Windows.ErrorBoxes.empty());
    EXPECT_EQ(FormMain->KeyTable->Roots[0]->GetIdentifier(3), "\r\nX\r\n");
}

// One unusable key table. File is nullopt for a missing file, and Shown is the complete text of
// the error box, first message and detail together.
struct TStartFailure {
    const char* Case;
    std::optional<std::string> File;
    std::string Shown;
};

TEST_F(TMainFormTest, AFailedStartShowsTheErrorAndLeavesAnInertWindow) {
    using test::FullTablePath;
    // The literals are split before each "0>" because a hex escape takes in all hex digits that
    // follow: without the split, \x9B and the 0 would be read as a single escape.
    const std::string Utf8Table =
        "<root0>\r\n<\xE5\x85\xA5\xE5\x8A\x9B><\xE5\x85\xA5\xE5\x8A\x9B" "0>"
        "<\xE8\xAD\x98\xE5\x88\xA5\xE5\xAD\x90>\xE3\x81\x8B</\xE8\xAD\x98\xE5\x88\xA5\xE5\xAD\x90>"
        "</\xE5\x85\xA5\xE5\x8A\x9B" "0></\xE5\x85\xA5\xE5\x8A\x9B>\r\n</root0>\r\n";
    // In the two cases using this, the encoding report is the whole box. The UTF-16 cases instead
    // get a similar note after the error they raise anyway.
    const auto NotATable = [&](const char* Encoding) {
        return FullTablePath + ": not a key table.\nThe file is " + Encoding +
               ", not Shift-JIS (code page 932), the only encoding of a key table.\n"
               "Save it as Shift-JIS, or build it from a source with kivrel-check --build.";
    };
    // Strings holding NULs are given an explicit length, since a plain literal would end at the
    // first one. Positions count from 1: in "bad link", <root0><IN><IN0> takes 7 + 4 + 5
    // characters as written here, so <link> stands at column 17. Big-endian UTF-16 begins with a
    // NUL and so counts as empty, while the little-endian sample has its first NUL after "<" and
    // fails for want of a root0.
    const std::vector<TStartFailure> Cases = {
        {"no file", std::nullopt, test::FOpenErrorBox + test::FOpenErrorDetail},
        {"0 bytes", std::string(), test::EmptyFileErrorBox + test::EmptyFileDetail},
        {"NUL first", std::string("\0<root0></root0>", 16),
         test::EmptyFileErrorBox + test::EmptyFileDetail},
        {"only a line break", std::string("\r\n"), test::RangeErrorBox + test::NoRoot0Detail},
        {"no root0", std::string("<root1></root1>"), test::RangeErrorBox + test::NoRoot0Detail},
        // '2 ' は整数ではありません, ending in a double-byte character.
        {"bad link", KeyTableText("<root0><IN><IN0><link>root2 </link></IN0></IN></root0>"),
         "'2 ' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n" +
             FullTablePath + ", line 1, column 17 (in <link>):\n"
             "<link>root2 </link>: \"2 \" after the first four bytes is no root number"},
        {"link past the roots",
         KeyTableText("<root0>\r\n<IN><IN0><link>root5</link></IN0></IN></root0>\r\n<root1></root1>"),
         test::RangeErrorBox + "\n" + FullTablePath + ", line 2, column 10 (in <link>):\n"
             "<link>root5</link>: the table has roots 0-1"},
        {"a character the layout has no key for",
         KeyTableText("<root0><IN><IN3><send_key><key_1>a</key_1>\r\n<key_2>\xB1</key_2>"
                      "</send_key></IN3></IN></root0>"),
         test::RangeErrorBox + "\n" + FullTablePath + ", line 2, column 1 (in <key_2>):\n"
             "<key_2>\xB1</key_2>: the keyboard layout has no key that types \"\xB1\" (0xB1)"},
        {"no key code",
         KeyTableText("<root0><IN><IN3><send_key><key_1>1x2</key_1></send_key></IN3></IN></root0>"),
         "'1x2' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n" +
             FullTablePath + ", line 1, column 27 (in <key_1>):\n"
             "<key_1>1x2</key_1>: \"1x2\" is no key code; a key is one character, or a code of "
             "three digits followed by S, C, A or K (065S)"},
        // Tables that no code page 932 table can be, whatever they hold.
        {"UTF-8", Utf8Table, NotATable("UTF-8")},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<root0></root0>\r\n",
         NotATable("UTF-8 with a byte order mark")},
        // Failing anyway, with the message it always had first.
        {"UTF-16 with a byte order mark", std::string("\xFF\xFE<\0r\0o\0o\0t\0" "0\0>\0", 16),
         test::RangeErrorBox + test::NoRoot0Detail + "\nThe file is UTF-16 (little-endian), not "
             "Shift-JIS (code page 932), the only encoding of a key table.\n"
             "Save it as Shift-JIS, or build it from a source with kivrel-check --build."},
        {"UTF-16 big-endian without one", std::string("\0<\0r\0o\0o\0t\0" "0\0>", 14),
         test::EmptyFileErrorBox + "\n" + FullTablePath + " holds no text.\nThe file is UTF-16 "
             "(big-endian), not Shift-JIS (code page 932), the only encoding of a key table.\n"
             "Save it as Shift-JIS, or build it from a source with kivrel-check --build."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        // The backend is shared by all rounds, so whatever the previous case left behind must go,
        // or the counts below would include it.
        Backend.Files.Contents.clear();
        Backend.Windows.ErrorBoxes.clear();
        Backend.Joystick.Captures.clear();
        // Starts as true so that the check below also fails if the handler never runs.
        bool MainVisibleAtBox = true;
        // The box may come up while FormMain is still null, hence the test before Visible(). The
        // handler is set anew each round because it captures that round's flag by reference.
        Backend.Windows.OnErrorBox = [&](std::string_view, std::string_view) {
            MainVisibleAtBox = FormMain && FormMain->Visible();
        };
        Start(Case.File);

        ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
        EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Title, "Kivrel");
        EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Text, Case.Shown);
        EXPECT_FALSE(MainVisibleAtBox) << "the box comes before the window";
        EXPECT_TRUE(FormMain->Visible());
        // The form exists and is shown after a failed load, but it has no table and has not
        // captured the joystick, which is what makes it inert.
        EXPECT_EQ(FormMain->KeyTable, nullptr);
        EXPECT_TRUE(Backend.Joystick.Captures.empty());
        EXPECT_EQ(Captions(), DirectionNames);
        App.reset();
    }
}

// The file exists with good contents here, yet the user sees the same box as for a missing file.
TEST_F(TMainFormTest, AFileOpenForWritingElsewhereCannotBeRead) {
    Backend.Files.WriteLocked.insert(FileName);
    Start(TwoRoots);
    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Text, test::FOpenErrorBox + test::FOpenErrorDetail);
    EXPECT_EQ(FormMain->KeyTable, nullptr);
}

TEST_F(TMainFormTest, JoystickMessagesWithoutATableOnlyGetDefaultHandling) {
    Start(std::nullopt);
    // Start without a file has already shown one box; it is cleared so that the check below sees
    // only what the messages cause.
    Backend.Windows.ErrorBoxes.clear();
    const THandle Window = FormMain->Handle();
    // Anybody may post these numbers, capture or not.
    Backend.Windows.PostMessage(Window, TMessage{MM_JOY1MOVE, 0, JoyLParam(65535, 32768), 0});
    Backend.Windows.PostMessage(Window, TMessage{MM_JOY1BUTTONDOWN, JOY_BUTTON1, 0, 0});
    Backend.Windows.PostMessage(Window, TMessage{MM_JOY1BUTTONDOWN, JOY_BUTTON3, 0, 0});
    EXPECT_EQ(Backend.Windows.ProcessMessages(), 3u);

    EXPECT_TRUE(Backend.Windows.ErrorBoxes.empty());
    EXPECT_TRUE(Backend.Keys.Events.empty());
    EXPECT_EQ(Captions(), DirectionNames);
    EXPECT_TRUE(Emphasised().empty());
    // Only messages to the main window are collected, since the record covers every window. All
    // three must appear, in the order posted: without a table the form passes them on and does
    // nothing else.
    std::vector<uint32_t> Defaulted;
    for (const auto& [W, M] : Backend.Windows.DefaultHandled)
        if (W == Window) Defaulted.push_back(M.Msg);
    EXPECT_EQ(Defaulted, (std::vector<uint32_t>{MM_JOY1MOVE, MM_JOY1BUTTONDOWN, MM_JOY1BUTTONDOWN}));
}

// ---- The display rules --------------------------------------------------------------

TEST_F(TMainFormTest, TheCentreShowsTheCurrentNodeWithoutEmphasis) {
    Start(TwoRoots);
    Move(-1);
    EXPECT_EQ(Captions(), Root0);
    // The centre is no direction, so there is nothing to emphasise, though the captions do change
    // from the direction names to those of the node.
    EXPECT_TRUE(Emphasised().empty());
}

TEST_F(TMainFormTest, ADirectionLeadingToARootIsEmphasisedAndTheEmphasisMoves) {
    Start(TwoRoots);
    Move(2);  // Enter: back to root 0
    EXPECT_EQ(Captions(), Root0);
    EXPECT_EQ(Emphasised(), std::vector<int>{2});
    Move(6);  // a link to root 1
    // A link is not previewed: the captions stay those of root 0 although the direction leads to
    // root 1, and only a commit with button 1 shows the new root.
    EXPECT_EQ(Captions(), Root0);
    EXPECT_EQ(Emphasised(), std::vector<int>{6});
    // Moves send nothing, and the buttons held on a move do nothing.
    ASSERT_TRUE(Backend.Joystick.Move(65535, 32768, JOY_BUTTON1 | JOY_BUTTON3));
    Backend.Windows.ProcessMessages();
    EXPECT_EQ(Emphasised(), std::vector<int>{2});
    EXPECT_TRUE(Backend.Keys.Events.empty());
}

TEST_F(TMainFormTest, ADirectionLeadingIntoASubMenuPreviewsIt) {
    Start(TwoRoots);
    Move(2);
    Move(0);
    EXPECT_EQ(Captions(), SubMenu);
    EXPECT_TRUE(Emphasised().empty()) << "the earlier emphasis is removed";
    // The preview is display only. The table still stands on root 0, and button 1 is what would
    // enter the sub-menu.
    EXPECT_EQ(FormMain->KeyTable->Current(), FormMain->KeyTable->Roots[0]);
}

TEST_F(TMainFormTest, ButtonOneCommitsAndKeepsTheEmphasis) {
    Start(TwoRoots);
    Move(6);
    Press(JOY_BUTTON1);
    EXPECT_EQ(Captions(), Root1);
    // A commit does not work the emphasis out again; it stays on the direction the stick was last
    // moved to, even though the captions are now those of another root.
    EXPECT_EQ(Emphasised(), std::vector<int>{6});
    Move(0);
    Press(JOY_BUTTON1);  // Shift+A, staying on root 1
    EXPECT_EQ(Keys(), std::vector<int>{0x41});
    EXPECT_EQ(Captions(), Root1);
    EXPECT_EQ(Emphasised(), std::vector<int>{0});
}

// Until a move arrives the direction is 0, up, not the centre. The first press therefore enters
// the sub-menu without sending a key, and the second commits its upper entry, sends K and A, and
// returns to root 0.
TEST_F(TMainFormTest, ButtonOneBeforeAnyMoveCommitsUp) {
    Start(TwoRoots);
    Press(JOY_BUTTON1);
    EXPECT_EQ(Captions(), SubMenu);
    EXPECT_TRUE(Keys().empty());
    Press(JOY_BUTTON1);  // up again, in the sub-menu: "ka", back to root 0
    EXPECT_EQ(Keys(), (std::vector<int>{'K', 'A'}));
    EXPECT_EQ(Captions(), Root0);
}

TEST_F(TMainFormTest, ButtonOneAtTheCentreSendsNothingAndShowsTheNodeAgain) {
    Start(TwoRoots);
    // This move is essential: without it the direction would still be up and the press would enter
    // the sub-menu.
    Move(-1);
    Press(JOY_BUTTON1);
    EXPECT_TRUE(Backend.Keys.Events.empty());
    EXPECT_EQ(Captions(), Root0);
}

// Held is the mask sent with the button message, Keys the virtual keys expected to be pressed, and
// ForegroundRequests how often a window is asked to the front.
struct TButtonCase {
    const char* Case;
    uint32_t Held;
    std::vector<int> Keys;
    size_t ForegroundRequests;
};

TEST_F(TMainFormTest, OneActionPerButtonMessageButtonOneFirst) {
    // Button 1 is looked at before 2, and 2 before 3, and the first one held decides alone. With 1
    // and 2 held, Enter (0x0D) goes out and no foreground request is made.
    const std::vector<TButtonCase> Cases = {
        {"button 2 with 1 held commits", JOY_BUTTON1 | JOY_BUTTON2, {0x0D}, 0},
        {"button 3 with 1 held commits", JOY_BUTTON1 | JOY_BUTTON3, {0x0D}, 0},
        {"button 2", JOY_BUTTON2, {}, 1},
        {"buttons 2 and 3: the foreground request only", JOY_BUTTON2 | JOY_BUTTON3, {}, 1},
        {"button 3 sends Kanji", JOY_BUTTON3, {0x19}, 0},
        {"button 4 does nothing", JOY_BUTTON4, {}, 0},
        {"changed-button bits alone do nothing", 0xF00, {}, 0},
    };
    // One start serves all cases because neither Enter nor the other buttons leave root 0; every
    // round finds the same node, captions and emphasis.
    Start(TwoRoots);
    Move(2);  // Enter, which stays on root 0
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        Backend.Keys.Events.clear();
        Backend.Foreground.Requests.clear();
        Press(Case.Held);
        EXPECT_EQ(Keys(), Case.Keys);
        EXPECT_EQ(Backend.Foreground.Requests.size(), Case.ForegroundRequests);
        EXPECT_EQ(Captions(), Root0);
        EXPECT_EQ(Emphasised(), std::vector<int>{2});
    }
}

TEST_F(TMainFormTest, KanjiIsSentWithoutModifiers) {
    Start(TwoRoots);
    Press(JOY_BUTTON3);
    ASSERT_EQ(Backend.Keys.Events.size(), 10u);
    // Every event that is not the Kanji key must be a release, so modifiers are let go but none is
    // pressed along with it.
    for (const auto& E : Backend.Keys.Events) {
        if (E.VirtualKey != 0x19) {
            EXPECT_TRUE(E.IsRelease()) << "modifier " << int(E.VirtualKey);
        }
    }
    EXPECT_EQ(Captions(), DirectionNames) << "button 3 leaves the labels";
}

TEST_F(TMainFormTest, ButtonTwoBringsTheLastForeignWindowToTheFront) {
    Start(TwoRoots);
    // No foreign window has been active yet, so this request carries handle 0, the first entry
    // expected below.
    Press(JOY_BUTTON2);
    Backend.Foreground.ActivateForeignWindow(0xBEEF);
    // Activating the program's own window must not overwrite the remembered handle, or button 2
    // would ask for the form itself instead of 0xBEEF.
    Backend.Foreground.ActivateForeignWindow(FormMain->Handle());  // our own: not a target
    Press(JOY_BUTTON2);
    EXPECT_EQ(Backend.Foreground.Requests, (std::vector<THandle>{0, 0xBEEF}));
}

// ---- A failing commit -------------------------------------------------------------

TEST_F(TMainFormTest, AFailingCommitIsShownAndTheTableKeepsItsState) {
    Start(TwoRoots);
    Move(4);  // "Bad": 065, then 300, then 066
    // While the box is open its loop still dispatches joystick messages.
    std::vector<int> EmphasisDuringBox;
    // Runs inside the commit that is failing, so the form is entered a second time before the
    // first message has returned. The move to the right must still be shown normally.
    Backend.Windows.OnErrorBox = [&](std::string_view, std::string_view) {
        const TPoint P = StickAt(2);
        Backend.Joystick.Move(P.X, P.Y);
        Backend.Windows.ProcessMessages();
        EmphasisDuringBox = Emphasised();
    };
    // Cleared after the move to "Bad", whose own message was handed on too and would otherwise
    // appear in the list compared below.
    Backend.Windows.DefaultHandled.clear();
    Press(JOY_BUTTON1);

    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Title, "Kivrel");
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Text,
              test::RangeErrorBox + "\n<key_2> of \"Bad\": key code 300 is above 255, no key has it.");
    EXPECT_EQ(Keys(), std::vector<int>{0x41}) << "the key before the bad one went out, none after";
    EXPECT_EQ(EmphasisDuringBox, std::vector<int>{2});
    // The table moves on only when a commit succeeds; here one key went out, yet the current node
    // is still root 0.
    EXPECT_EQ(FormMain->KeyTable->Current(), FormMain->KeyTable->Roots[0]);
    EXPECT_EQ(Captions(), Root0);
    // The failed message was not handed on; the move inside the box was.
    std::vector<uint32_t> Defaulted;
    for (const auto& [W, M] : Backend.Windows.DefaultHandled) Defaulted.push_back(M.Msg);
    EXPECT_EQ(Defaulted, std::vector<uint32_t>{MM_JOY1MOVE});

    // The next message is handled normally.
    Backend.Windows.OnErrorBox = nullptr;
    // A link commit after the failure shows that neither the error nor the nested move left the
    // form stuck, and that no further box appears.
    Move(6);
    Press(JOY_BUTTON1);
    EXPECT_EQ(Captions(), Root1);
    EXPECT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
}

// ---- Label geometry (headless: Terminal 23 gives cells of 12, lines of 23) -------------

TEST_F(TMainFormTest, SelfSizingLabelsKeepTheirAnchorEdgeAndTop) {
    Start(std::nullopt);
    // Measured at load: "右上" is two double-byte characters.
    EXPECT_EQ(FormMain->Label1->BoundsRect(), (TRect{324 - 48, 80, 324, 103}));
    // Widths count bytes, 12 pixels each: a single double-byte character is 24. Right-aligned
    // labels keep the right edge, here 356, and left-aligned ones the left.
    EXPECT_EQ(FormMain->Label2->BoundsRect(), (TRect{356 - 24, 160, 356, 183}));
    EXPECT_EQ(FormMain->Label5->BoundsRect(), (TRect{40, 256, 88, 279}));

    FormMain->Label3->SetCaption("ABCDEFGH");  // right-aligned: grows to the left
    // Eight characters of 12 pixels make 96, taken from the fixed right edge at 324; the height is
    // one line, 256 + 23 = 279.
    EXPECT_EQ(FormMain->Label3->BoundsRect(), (TRect{324 - 96, 256, 324, 279}));
    FormMain->Label7->SetCaption("ABCDEFGH");  // left-aligned: grows to the right
    EXPECT_EQ(FormMain->Label7->BoundsRect(), (TRect{40, 80, 136, 103}));
    FormMain->Label6->SetCaption("a\r\nb");  // two lines
    // The width is that of the widest line, one cell of 12 from 16 to 28, and the height two lines
    // of 23, from 160 to 206.
    EXPECT_EQ(FormMain->Label6->BoundsRect(), (TRect{16, 160, 28, 206}));

    FormMain->Label2->SetCaption("");  // one blank
    // An empty caption is measured as one blank, 12 pixels wide, so the label never shrinks to
    // nothing.
    EXPECT_EQ(FormMain->Label2->BoundsRect(), (TRect{356 - 12, 160, 356, 183}));
    FormMain->Label3->Font().SetHeight(11);  // a font change re-measures too
    // At height 11 a cell is 6 pixels wide, half the height rounded up, so eight characters take
    // 48 and the line ends at 256 + 11.
    EXPECT_EQ(FormMain->Label3->BoundsRect(), (TRect{324 - 48, 256, 324, 267}));
}

TEST_F(TMainFormTest, TheFixedBoxesCentreFromTheTopAndClip) {
    Start(std::nullopt);
    FormMain->Label0->SetCaption("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 312 pixels
    // Label0 does not size itself: 26 characters of 12 pixels need 312, but the box stays 160
    // wide.
    EXPECT_EQ(FormMain->Label0->BoundsRect(), Bounds(100, 16, 160, 26));

    const auto Ops = Backend.Windows.Paint(FormMain->Handle());
    const TRect Box = Bounds(100, 16, 160, 26);
    // Holds pointers into Ops, which must therefore stay alive and unchanged while they are used.
    std::vector<const THeadlessDrawOp*> OfBox;
    for (const auto& Op : Ops)
        if (Op.Rect == Box) OfBox.push_back(&Op);
    ASSERT_EQ(OfBox.size(), 2u);
    EXPECT_EQ(OfBox[0]->Kind, THeadlessDrawOp::TKind::Fill) << "opaque: the fill comes first";
    EXPECT_EQ(OfBox[0]->Color, clBtnFace);
    EXPECT_EQ(OfBox[1]->Kind, THeadlessDrawOp::TKind::Text);
    // The text is wider than its box, so centring gives a start left of it: 100 + (160 - 312) / 2
    // = 24. Both ends are cut off by the box.
    EXPECT_EQ(OfBox[1]->X, 100 + (160 - 312) / 2);
    EXPECT_EQ(OfBox[1]->Y, 16);
    EXPECT_EQ(OfBox[1]->Font.Name, "Terminal");
    EXPECT_EQ(OfBox[1]->Font.Height, 23);
    EXPECT_EQ(OfBox[1]->Font.Charset, SHIFTJIS_CHARSET);
}

TEST_F(TMainFormTest, LabelsAreDrawnInCreationOrderOverTheFormColour) {
    Start(std::nullopt);
    const auto Ops = Backend.Windows.Paint(FormMain->Handle());
    ASSERT_FALSE(Ops.empty());
    EXPECT_EQ(Ops[0].Kind, THeadlessDrawOp::TKind::Fill);
    // The client area comes to 369 x 346.
    EXPECT_EQ(Ops[0].Rect, Bounds(0, 0, 377 - 8, 396 - 8 - 23 - 19)) << "the whole client area";
    std::vector<std::string> Drawn;
    for (const auto& Op : Ops)
        if (Op.Kind == THeadlessDrawOp::TKind::Text) Drawn.push_back(Op.Text);
    EXPECT_EQ(Drawn, (std::vector<std::string>{DirectionNames[1], DirectionNames[2],
                                               DirectionNames[3], DirectionNames[4],
                                               DirectionNames[5], DirectionNames[6],
                                               DirectionNames[7], DirectionNames[0]}));
}

TEST_F(TMainFormTest, TheAccessibleLabelsReadWhatIsPaintedWithTheEmphasis) {
    Start(TwoRoots);
    // The labels in drawing order: Label1 ... Label7, Label0.
    const auto Check = [&](int EmphasisedLabel) {
        const std::vector<TAccessibleLabel> Read = FormMain->AccessibleLabels();
        const auto Ops = Backend.Windows.Paint(FormMain->Handle());
        ASSERT_EQ(Read.size(), 8u);
        for (int I = 0; I < 8; ++I) {
            // Turns a place in drawing order into a label number: 0 gives Label1 and 7 wraps round
            // to Label0.
            const TLabel* L = Label((I + 1) % 8);
            std::string Painted;
            for (const auto& Op : Ops)
                if (Op.Kind == THeadlessDrawOp::TKind::Text && Op.Rect == L->BoundsRect())
                    Painted += Op.Text;
            EXPECT_EQ(Read[I].Caption, Painted) << "label " << (I + 1) % 8;
            EXPECT_EQ(Read[I].Bounds, L->BoundsRect());
            // Passing -1 matches no label, so all eight must then be without emphasis.
            EXPECT_EQ(Read[I].Style, (I + 1) % 8 == EmphasisedLabel ? Emphasis : TFontStyles{});
        }
    };
    Check(-1);
    Move(2);
    Check(2);
    Move(6);
    Check(6);
    Move(0);  // into the sub-menu: its captions, nothing emphasised
    Check(-1);
    EXPECT_EQ(FormMain->AccessibleLabels()[7].Caption, "ka");
}

TEST_F(TMainFormTest, EmphasisLeavesStrikeOutAlone) {
    Start(TwoRoots);
    // Bold is set beforehand to show what happens to a style that is itself part of the emphasis:
    // moving away removes it with the rest, and only the strike-out is left.
    FormMain->Label2->Font().SetStyle(TFontStyles{TFontStyle::fsStrikeOut, TFontStyle::fsBold});
    Move(2);
    EXPECT_EQ(FormMain->Label2->Font().Style(), Emphasis + TFontStyles{TFontStyle::fsStrikeOut});
    Move(-1);
    EXPECT_EQ(FormMain->Label2->Font().Style(), TFontStyles{TFontStyle::fsStrikeOut});
}

// ---- Captions that would collide --------------------------------------------

// The headless fonts: every byte one cell, half the font height (rounded up).
struct TCollision {
    // One pair of captions for the top row, where Label7 starts at the left and grows to the right
    // while Label1 ends at the right and grows to the left, so that they can run into each other.
    const char* Why;
    int32_t Ppi;
    std::string UpLeft, UpRight;            // the captions of Label7 and Label1
    std::string DrawnLeft, DrawnRight;      // as drawn
    int32_t LeftHeight, RightHeight;        // their font heights as drawn
};

TEST_F(TMainFormTest, ACaptionThatWouldCoverItsNeighbourIsDrawnSmallerOrCutInItsOwnRoom) {
    const std::string Long = "Enter and go to the editing menu";
    const std::string Ka = "\x82\xa9\x8d\x73";  // か行
    const std::string Longer(60, 'x');
    // In 232 pixels the 32 characters of Long may have cells of 7, which is height 14; height 15
    // would need cells of 8 and 256 pixels. At height 12 a cell is 6, so 38 fit, two of them for
    // the double-byte "…", leaving 36 of Longer. When both are long, half of the 284 pixels less
    // the gap holds 23 cells: 21 characters and the "…".
    const TCollision Cases[] = {
        {"fits: as designed", 96, "ABCDEFGH", Ka, "ABCDEFGH", Ka, 23, 23},
        // 40 + 384 would cover か行 at 276 and leave the client area (369):
        // the span 40..324 less か行 and the gap leaves 232, room for 14 px.
        {"smaller", 96, Long, Ka, Long, Ka, 14, 23},
        {"smaller at 200 %", 192, Long, Ka, Long, Ka, 28, 46},
        // At the floor (the window's 12 px) 60 cells are 360: cut to 36 and "…".
        {"cut", 96, Longer, Ka, Longer.substr(0, 36) + "\x81\x63", Ka, 12, 23},
        // Both long: half the span each, less the gap.
        {"both long", 96, Long, Long, Long.substr(0, 21) + "\x81\x63", Long.substr(0, 21) + "\x81\x63", 12,
         12},
    };
    for (const TCollision& C : Cases) {
        SCOPED_TRACE(C.Why);
        // Set before Start so that the forms are created at this scale; at 192 every size doubles,
        // and with it the heights expected.
        Backend.Windows.PixelsPerInch = C.Ppi;
        Start(std::nullopt);
        FormMain->Label7->SetCaption(C.UpLeft);
        FormMain->Label1->SetCaption(C.UpRight);
        const TSize Client = Backend.Windows.ClientSize(FormMain->Handle());
        const std::vector<TAccessibleLabel> Read = FormMain->AccessibleLabels();
        const auto Ops = Backend.Windows.Paint(FormMain->Handle());
        ASSERT_EQ(Read.size(), 8u);
        // The whole captions for a screen reader; no two boxes meet, none
        // leaves the client area.
        EXPECT_EQ(Read[6].Caption, C.UpLeft);
        EXPECT_EQ(Read[0].Caption, C.UpRight);
        for (size_t I = 0; I < 8; ++I) {
            const TRect& A = Read[I].Bounds;
            EXPECT_TRUE(A.Left >= 0 && A.Right <= Client.Width && A.Bottom <= Client.Height) << I;
            for (size_t J = I + 1; J < 8; ++J) {
                const TRect& B = Read[J].Bounds;
                // The comparisons are strict, so boxes that merely share an edge do not count as
                // meeting.
                EXPECT_FALSE(A.Top < B.Bottom && B.Top < A.Bottom && A.Left < B.Right && B.Left < A.Right)
                    << "labels " << (I + 1) % 8 << " and " << (J + 1) % 8 << " meet";
            }
        }
        // Drawn in the boxes read, the fill first, in the expected size.
        const auto Drawn = [&](const TRect& Box, int32_t& Height) {
            std::string Text;
            bool Filled = false;
            for (const auto& Op : Ops) {
                // Drawing is matched to a label by its exact box. If nothing was painted there,
                // the text stays empty and the height 0, and the checks below fail.
                if (Op.Rect != Box) continue;
                if (Op.Kind == THeadlessDrawOp::TKind::Fill) Filled = true;
                if (Op.Kind != THeadlessDrawOp::TKind::Text) continue;
                EXPECT_TRUE(Filled) << "text before the fill";
                // A shortened caption must begin inside its box, unlike the centred text of
                // Label0, which may start to the left of it.
                EXPECT_GE(Op.X, Box.Left);
                Text += Op.Text;
                Height = Op.Font.Height;
            }
            return Text;
        };
        int32_t LeftHeight = 0, RightHeight = 0;
        EXPECT_EQ(Drawn(Read[6].Bounds, LeftHeight), C.DrawnLeft);
        EXPECT_EQ(Drawn(Read[0].Bounds, RightHeight), C.DrawnRight);
        EXPECT_EQ(LeftHeight, C.LeftHeight);
        EXPECT_EQ(RightHeight, C.RightHeight);
        // Up-left keeps its left edge, up-right its right edge; the labels'
        // own boxes stay those of their text.
        EXPECT_EQ(Read[6].Bounds.Left, FormMain->Label7->Left());
        EXPECT_EQ(Read[0].Bounds.Right, FormMain->Label1->BoundsRect().Right);
        // Fitting affects the drawing only. Long is painted at height 14, but the label keeps its
        // font of 23 and its full width of 32 * 12 = 384.
        EXPECT_EQ(FormMain->Label7->Width(), static_cast<int32_t>(C.UpLeft.size()) * ((FormMain->Label7->Font().Height() + 1) / 2));
        App.reset();
    }
}

TEST_F(TMainFormTest, TheLayoutScalesWithTheScreen) {
    Backend.Windows.PixelsPerInch = 120;
    Start(std::nullopt);
    // 120 to 96 pixels per inch is a factor of 1.25, rounded to the nearest pixel: the height of
    // 26 becomes 32.5 and so 33, the font 28.75 and so 29, and the window width 471.25 and so 471.
    EXPECT_EQ(FormMain->Label0->BoundsRect(), Bounds(125, 20, 200, 33));
    EXPECT_EQ(FormMain->Label0->Font().Height(), 29);
    EXPECT_EQ(FormMain->Width(), 471);
    EXPECT_EQ(FormMain->Height(), 495);
    // The right edge of a self-sizing label is its scaled design edge.
    EXPECT_EQ(FormMain->Label1->BoundsRect().Right, 405);
}

TEST_F(TMainFormTest, TheWindowAndItsMenuAreAsDesigned) {
    Start(std::nullopt);
    const auto* W = Backend.Windows.Window(FormMain->Handle());
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Caption, "Kivrel");
    EXPECT_TRUE(W->Spec.DefaultPosition);
    EXPECT_TRUE(W->Spec.MainWindow);
    EXPECT_EQ(W->Bounds.Width(), 377);
    EXPECT_EQ(W->Bounds.Height(), 396);
    // No setting is stored in this test, so the window starts as an ordinary one and the menu item
    // further down is unchecked to match.
    EXPECT_FALSE(W->StayOnTop);
    // The specified menu first; "表示" beside it holds the one addition,
    // unchecked.
    ASSERT_EQ(W->Spec.Menu.size(), 2u);
    EXPECT_EQ(W->Spec.Menu[0].Caption, "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1");
    ASSERT_EQ(W->Spec.Menu[0].Items.size(), 1u);
    EXPECT_EQ(W->Spec.Menu[0].Items[0].Caption,
              "\x83\x70\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1");
    EXPECT_FALSE(W->Spec.Menu[0].Items[0].Checkable);
    EXPECT_EQ(W->Spec.Menu[1].Caption, "\x95\x5c\x8e\xa6");
    ASSERT_EQ(W->Spec.Menu[1].Items.size(), 1u);
    EXPECT_EQ(W->Spec.Menu[1].Items[0].Caption,
              "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6");
    EXPECT_TRUE(W->Spec.Menu[1].Items[0].Checkable);
    EXPECT_FALSE(W->Spec.Menu[1].Items[0].Checked);
}

}  // namespace
}  // namespace kivrel
