// What the main window adds for a person using it alone: the "keep in
// front" item and its setting, the no-pad notice, the foreground given
// back after an error box; and the command line's --help and --version.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/CommandLine.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/forms/FormsTestSupport.h"
#include "ui/AboutForm.h"
#include "ui/MainForm.h"
#include "ui/PadNotice.h"
#include "ui/Settings.h"

namespace kivrel {
namespace {

using test::KeyTableText;

// Up types "a"; down fails at its second key, a code no keyboard has;
// right has a caption wide enough to cross the whole window.
const std::string Table = KeyTableText(
    "<root0>\r\n<IN>\r\n"
    "<IN0><ID>a</ID><send_key><key_1>a</key_1></send_key></IN0>\r\n"
    "<IN4><ID>Bad</ID><send_key><key_1>065</key_1><key_2>300</key_2></send_key></IN4>\r\n"
    "<IN6><ID>Enter and go to the editing menu</ID><send_key><key_1>013</key_1></send_key>"
    "</IN6>\r\n"
    "</IN>\r\n</root0>\r\n");

const std::string View = "\x95\x5c\x8e\xa6";                                  // 表示
const std::string StayOnTop = "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6";  // 常に手前に表示

class KeepInSight : public ::testing::Test {
protected:
    void Start(bool WithTable = true) {
        if (WithTable) Backend.Files.Contents[".\\data\\KeyTable2.ini"] = Table;
        App = std::make_unique<TApplication>(Backend.Parts());
        App->SetTitle("Kivrel");
        App->CreateForm(FormMain);
        App->CreateForm(FormAbout);
        FormMain->Show();
    }
    // As the program ends and starts again, with the same settings.
    void Restart() {
        App.reset();
        Start();
    }
    const THeadlessWindow& Main() const { return *Backend.Windows.Window(FormMain->Handle()); }
    bool PickStayOnTop() {
        const bool Picked = Backend.Windows.UserPickMenu(FormMain->Handle(), {View, StayOnTop});
        Backend.Windows.ProcessMessages();
        return Picked;
    }
    bool Checked() const {
        const auto It = Main().Checked.find(FormMain->StayOnTop1->CommandId());
        return It != Main().Checked.end() ? It->second : Main().Spec.Menu[1].Items[0].Checked;
    }
    // The notice as painted (its text run), if it was.
    std::optional<THeadlessDrawOp> PaintedNotice() {
        for (const auto& Op : Backend.Windows.Paint(FormMain->Handle()))
            if (Op.Kind == THeadlessDrawOp::TKind::Text && Op.Text == NoPadText) return Op;
        return std::nullopt;
    }
    size_t NoticesRead() {
        size_t N = 0;
        for (const auto& L : FormMain->AccessibleLabels()) N += L.Caption == NoPadText;
        return N;
    }
    void Move(int X, int Y) {
        ASSERT_TRUE(Backend.Joystick.Move(X, Y));
        Backend.Windows.ProcessMessages();
    }

    THeadlessBackend Backend;
    TKeyboardScope Keyboard{Backend.Keys};
    std::unique_ptr<TApplication> App;
};

// ---- Keep in front ---------------------------------------------------------------

TEST_F(KeepInSight, KeepInFrontIsRememberedAndComesBackAtTheNextStart) {
    Start();
    EXPECT_FALSE(Main().StayOnTop);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(Backend.Settings.Saves, 0) << "nothing written until the user picks the item";

    ASSERT_TRUE(PickStayOnTop());
    EXPECT_TRUE(Main().StayOnTop);
    EXPECT_TRUE(Checked());
    EXPECT_EQ(Backend.Settings.Text, "StayOnTop=1\n");

    Restart();
    EXPECT_TRUE(Main().Spec.StayOnTop) << "in front from its first showing";
    EXPECT_TRUE(Main().Spec.Menu[1].Items[0].Checked);
    ASSERT_NE(FormMain->KeyTable, nullptr);

    ASSERT_TRUE(PickStayOnTop());
    EXPECT_FALSE(Main().StayOnTop);
    EXPECT_FALSE(Checked());
    Restart();
    EXPECT_FALSE(Main().Spec.StayOnTop);
}

TEST_F(KeepInSight, ABrokenOrUnwritableSettingsFileLosesNothing) {
    // Whatever the file holds, the window starts ordinary with its table.
    for (const std::string& Broken :
         {std::string("StayOnTop"), std::string("StayOnTop=yes"), std::string("\xff\xfe\x00S\x00", 5),
          std::string("=1\nStayOnTop\r\n"), std::string(70000, '=')}) {
        Backend.Settings.Text = Broken;
        Start();
        EXPECT_FALSE(Main().Spec.StayOnTop);
        EXPECT_NE(FormMain->KeyTable, nullptr);
        EXPECT_TRUE(Backend.Windows.ErrorBoxes.empty());
        App.reset();
    }
    // Other lines survive a save; a store that cannot write keeps the
    // window in front for this run.
    Backend.Settings.Text = "Future=x\r\nStayOnTop=0\r\n";
    Start();
    ASSERT_TRUE(PickStayOnTop());
    EXPECT_EQ(Backend.Settings.Text, "Future=x\nStayOnTop=1\n");
    Backend.Settings.Writable = false;
    ASSERT_TRUE(PickStayOnTop());
    ASSERT_TRUE(PickStayOnTop());
    EXPECT_TRUE(Main().StayOnTop);
    EXPECT_TRUE(Backend.Windows.ErrorBoxes.empty());
}

TEST(Settings, ReadsNameValueLinesAndLeavesOutTheRest) {
    const TSettings S = TSettings::Parse(" A = 1 \r\nB=0\rnoise\n=x\nC=two=2\nA=0\n\0D=1");
    EXPECT_FALSE(S.Flag("A", true)) << "a later line wins";
    EXPECT_FALSE(S.Flag("B", true));
    EXPECT_EQ(S.Value("C"), "two=2");
    EXPECT_TRUE(S.Flag("C", true)) << "not a flag: the default";
    EXPECT_EQ(S.Value("D", "none"), "none") << "after a NUL nothing counts";
    EXPECT_EQ(S.Text(), "A=0\nB=0\nC=two=2\n");
    TSettings T;
    EXPECT_FALSE(T.Set("A\nB", "1"));
    EXPECT_FALSE(T.Set("A", "1\n"));
    EXPECT_FALSE(T.Set("", "1"));
    EXPECT_TRUE(T.Text().empty());
}

// ---- The no-pad notice ---------------------------------------------------------------

TEST_F(KeepInSight, TheNoPadNoticeComesAndGoesWithThePad) {
    Backend.Joystick.CaptureResult = 167;  // JOYERR_UNPLUGGED
    Start();
    auto Notice = PaintedNotice();
    ASSERT_TRUE(Notice.has_value());
    EXPECT_EQ(Notice->Font.Color, clGrayText);
    EXPECT_EQ(Notice->Font.Height, 12);
    // Centred in the client area (369 x 346 here), on no label.
    const TRect Box = Notice->Rect;
    EXPECT_EQ(Box.Left, (369 - Box.Width()) / 2);
    EXPECT_EQ(Box.Top, (346 - 12) / 2);
    EXPECT_EQ(NoticesRead(), 1u);
    EXPECT_EQ(FormMain->AccessibleLabels().back().Bounds, Box);
    EXPECT_EQ(Main().Caption, "Kivrel");

    Backend.Joystick.PlugPad(true);
    EXPECT_FALSE(Main().Invalidated.empty()) << "the window is repainted";
    EXPECT_FALSE(PaintedNotice().has_value());
    EXPECT_EQ(NoticesRead(), 0u);
    EXPECT_EQ(FormMain->AccessibleLabels().size(), 8u);

    Backend.Joystick.PlugPad(false);
    EXPECT_TRUE(PaintedNotice().has_value());
    EXPECT_EQ(NoticesRead(), 1u);
}

TEST_F(KeepInSight, WithoutATableThereIsNoPadToMiss) {
    Backend.Joystick.CaptureResult = 167;
    Start(false);
    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
    EXPECT_FALSE(PaintedNotice().has_value());
    EXPECT_EQ(NoticesRead(), 0u);
}

TEST_F(KeepInSight, TheNoPadNoticeIsNeverDrawnOverACaption) {
    Start();
    // A pad moves to the long caption, which crosses the centre, and is
    // then unplugged.
    Move(0, 32768);
    Backend.Joystick.PlugPad(false);
    const auto Notice = PaintedNotice();
    ASSERT_TRUE(Notice.has_value()) << "a free row is found";
    for (const TLabel* L : FormMain->Labels()) {
        const TRect B = L->BoundsRect();
        EXPECT_TRUE(Notice->Rect.Right <= B.Left || B.Right <= Notice->Rect.Left ||
                    Notice->Rect.Bottom <= B.Top || B.Bottom <= Notice->Rect.Top)
            << L->Name() << " is covered";
    }
    // Where there is no room at all, there is no notice.
    TTextMeasurer& Measure = Backend.Windows;
    const TFontData Font{"F", 12, 128, clGrayText, {}};
    EXPECT_TRUE(PadNoticeBox(Measure, Font, TSize{369, 346}, {Bounds(0, 0, 369, 346)}).IsEmpty());
    EXPECT_TRUE(PadNoticeBox(Measure, Font, TSize{50, 346}, {}).IsEmpty());
}

// ---- The foreground after an error box -------------------------------------------------

TEST_F(KeepInSight, TheWindowTypedIntoGetsTheForegroundBackAfterTheBox) {
    Start();
    const THandle Editor = 0x4242;
    Backend.Foreground.ActivateForeignWindow(Editor);
    Move(32768, 65535);  // down: "Bad"
    // The stick goes on while the box is open: a second failing commit
    // opens a second box over it.
    std::vector<THandle> RequestsWhileOpen;
    Backend.Windows.OnErrorBox = [&](std::string_view, std::string_view) {
        if (Backend.Windows.ErrorBoxes.size() == 1) {
            Backend.Joystick.ButtonDown(JOY_BUTTON1);
            Backend.Windows.ProcessMessages();
        }
        RequestsWhileOpen = Backend.Foreground.Requests;
    };
    ASSERT_TRUE(Backend.Joystick.ButtonDown(JOY_BUTTON1));
    Backend.Windows.ProcessMessages();
    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 2u);
    EXPECT_TRUE(RequestsWhileOpen.empty()) << "not while a box is open";
    EXPECT_EQ(Backend.Foreground.Requests, std::vector<THandle>{Editor}) << "once, the last box closed";
    // A commit that works asks for nothing.
    Move(32768, 0);
    ASSERT_TRUE(Backend.Joystick.ButtonDown(JOY_BUTTON1));
    Backend.Windows.ProcessMessages();
    EXPECT_EQ(Backend.Foreground.Requests.size(), 1u);
    EXPECT_EQ(Backend.Windows.ErrorBoxes.size(), 2u);
}

// ---- The command line ----------------------------------------------------------------

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    const struct {
        std::vector<std::string> Args;
        bool Windows;
        TCommand Command;
        int Exit;
    } Cases[] = {
        {{}, false, TCommand::Run, 0},
        {{"-platform", "offscreen"}, false, TCommand::Run, 0},
        {{"--help"}, false, TCommand::Help, 0},
        {{"-h"}, false, TCommand::Help, 0},
        {{"/?"}, true, TCommand::Help, 0},
        {{"/?"}, false, TCommand::Run, 0},
        {{"--version", "--bogus"}, false, TCommand::Version, 0},
        {{"--bogus", "--help"}, false, TCommand::Unknown, 2},
        {{"--"}, false, TCommand::Run, 0},
    };
    for (const auto& C : Cases) {
        const TCommandLine Line = ParseCommandLine(C.Args, C.Windows);
        EXPECT_EQ(Line.Command, C.Command) << ::testing::PrintToString(C.Args);
        if (Line.Command != TCommand::Run) {
            EXPECT_EQ(CommandExitCode(Line.Command), C.Exit);
        }
    }
    const TUsagePlaces Places{"kivrel", "/home/u/data/KeyTable2.ini", "/home/u/.config/kivrel/kivrel.conf", ""};
    const std::string Usage = UsageText(Places);
    for (const char* Part : {"--help", "--version", "/home/u/data/KeyTable2.ini",
                             "/home/u/.config/kivrel/kivrel.conf", "button 1", "button 2", "button 3"})
        EXPECT_NE(Usage.find(Part), std::string::npos) << Part;
    EXPECT_EQ(UnknownOptionText(ParseCommandLine({"--bogus"}, false), Places).rfind(
                  "kivrel: unknown option --bogus\n", 0),
              0u);
    EXPECT_EQ(VersionText().rfind("Kivrel 0.0.1", 0), 0u);
}

}  // namespace
}  // namespace kivrel
