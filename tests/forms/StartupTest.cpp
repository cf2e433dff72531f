// The program's run from start to end on the headless backend, and the
// About window.
#include <gtest/gtest.h>

#include "app/Kivrel.h"
#include "base/KivrelVersion.h"
#include "tests/forms/FormsTestSupport.h"
#include "tests/support/HeadlessBackend.h"
#include "ui/AboutForm.h"
#include "ui/JoyInput.h"
#include "ui/MainForm.h"

namespace kivrel {
namespace {

using test::KeyTableText;

// Drives RunKivrel from start-up to exit code with scripted user actions, and builds the About
// form on its own to check its layout. The fixture's Run turns a list of steps into the backend's
// idle callback, so the steps act inside the message loop, one per idle moment. FormMain and
// FormAbout are globals that are null again once the run is over, so the steps copy what they see
// into locals of the test, which are checked after Run returns. Stored files and the start-up
// window state have to be set before Run.
const std::string FileName = ".\\data\\KeyTable2.ini";
const std::string AboutItem = "\x83\x70\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1";
const std::string HelpItem = "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1";
// Slot 2, the right direction, is the one filled slot. Its 013 is sent as virtual key 13 (0x0D),
// and its ID is the caption that Label2 shows.
const std::string OneRoot =
    KeyTableText("<root0><IN><IN2><ID>Enter</ID><send_key><key_1>013</key_1></send_key>"
                 "</IN2></IN></root0>");

// RunKivrel with a script that acts on each idle moment in turn; after the
// last step the main window is closed.
class TRunTest : public ::testing::Test {
protected:
    int Run(std::vector<std::function<void()>> Steps) {
        size_t Next = 0;
        Backend.Windows.OnIdle = [&, Steps] {
            if (Next < Steps.size()) {
                // Next moves on before the step is called, so a step that itself lets the loop
                // idle leads to the following step and not to itself again.
                Steps[Next++]();
            } else if (FormMain && Backend.Windows.UserClose(FormMain->Handle())) {
                Next = Steps.size() + 1;
            }
        };
        return RunKivrel(Backend.Parts());
    }

    // googletest makes a new fixture for each test, so stored files, key events and window handles
    // do not carry over.
    THeadlessBackend Backend;
};

TEST_F(TRunTest, RunsUntilTheMainWindowClosesAndShutsDownInOrder) {
    Backend.Files.Contents[FileName] = OneRoot;
    std::vector<std::string> Order;
    // Looks at the globals in the middle of the shutdown: at this moment the About window must be
    // gone while the main window and its key table still exist.
    Backend.Joystick.OnRelease = [&](uint32_t) {
        Order.push_back("release capture");
        EXPECT_EQ(FormAbout, nullptr) << "the About window goes first";
        // ASSERT leaves only this lambda, not the test; it keeps the next line from going through
        // a null FormMain.
        ASSERT_NE(FormMain, nullptr);
        EXPECT_NE(FormMain->KeyTable, nullptr) << "the capture goes before the table";
    };
    bool SawMain = false;
    const int ExitCode = Run({[&] {
        SawMain = FormMain && FormMain->Visible() && FormMain->KeyTable;
        Backend.Joystick.ButtonDown(JOY_BUTTON1);  // up: an empty slot, nothing sent
        // X at its maximum with Y in the middle is right, slot 2. Of the two button presses only
        // the second finds keys, hence the single 0x0D expected below.
        Backend.Joystick.Move(65535, 32768);
        Backend.Joystick.ButtonDown(JOY_BUTTON1);
    }});

    EXPECT_EQ(ExitCode, 0);
    EXPECT_TRUE(SawMain);
    EXPECT_FALSE(Backend.Windows.LoopRanDry) << "the close ended the loop";
    EXPECT_EQ(Backend.Windows.ApplicationTitle, "Kivrel");
    EXPECT_EQ(test::PressedKeys(Backend.Keys.Events), std::vector<int>{0x0D});
    EXPECT_EQ(Order, std::vector<std::string>{"release capture"});
    EXPECT_EQ(Backend.Joystick.Releases, std::vector<uint32_t>{0});
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(FormAbout, nullptr);
    for (THandle W : Backend.Windows.Handles()) EXPECT_TRUE(Backend.Windows.Window(W)->Destroyed);
    EXPECT_EQ(KeyboardSystem(), nullptr) << "the keyboard is uninstalled at the end";
}

TEST_F(TRunTest, AFailedStartStillRunsAndReleasesTheCapture) {
    Backend.Windows.StartupState = TShowState::Maximized;
    bool Shown = false;
    const int ExitCode = Run({[&] {
        Shown = FormMain->Visible() &&
                Backend.Windows.Window(FormMain->Handle())->State == TShowState::Maximized;
    }});
    EXPECT_EQ(ExitCode, 0);
    EXPECT_TRUE(Shown);
    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Text, test::FOpenErrorBox + test::FOpenErrorDetail);
    EXPECT_TRUE(Backend.Joystick.Captures.empty());
    EXPECT_EQ(Backend.Joystick.Releases, std::vector<uint32_t>{0}) << "released even without a capture";
}

TEST_F(TRunTest, TheAboutWindowIsOneWindowThatReappearsWhereItWas) {
    Backend.Files.Contents[FileName] = OneRoot;
    THandle About = 0;
    // Expected at left (1024 - 311) / 2 = 356, rounded down, and top (768 - 176) / 2 = 296.
    TRect FirstPlace;
    int32_t FrontAfterTwoPicks = 0;
    bool VisibleAfterClose = true;
    TRect PlaceAgain;
    bool MainStillWorks = false;
    // Reads FormMain when called, not when defined: it is for use inside steps, once the main
    // window exists.
    auto PickAbout = [&] { Backend.Windows.UserPickMenu(FormMain->Handle(), {HelpItem, AboutItem}); };
    Run({
        [&] {
            PickAbout();
            // The second pick must bring the same window to the front again, giving a FrontCount
            // of 2 and no second handle.
            PickAbout();
        },
        [&] {
            About = FormAbout->Handle();
            FirstPlace = Backend.Windows.WindowBounds(About);
            FrontAfterTwoPicks = Backend.Windows.Window(About)->FrontCount;
            // With About open, the joystick still works the main window.
            Backend.Joystick.Move(65535, 32768);
        },
        [&] {
            MainStillWorks = FormMain->Label2->Caption() == "Enter" &&
                             FormMain->Label2->Font().Style().Contains(TFontStyle::fsBold);
            // Moved off the centre before closing, so that reopening at 10, 20 can be told from
            // centring anew.
            Backend.Windows.UserMove(About, 10, 20);
            Backend.Windows.UserClose(About);
        },
        [&] {
            VisibleAfterClose = FormAbout->Visible();
            PickAbout();
        },
        [&] { PlaceAgain = Backend.Windows.WindowBounds(About); },
    });

    std::vector<THandle> AboutWindows;
    for (THandle W : Backend.Windows.Handles())
        if (Backend.Windows.Window(W)->Caption == "About") AboutWindows.push_back(W);
    EXPECT_EQ(AboutWindows, std::vector<THandle>{About});
    // Centred on the 1024 x 768 screen the first time.
    EXPECT_EQ(FirstPlace, Bounds((1024 - 311) / 2, (768 - 176) / 2, 311, 176));
    EXPECT_EQ(FrontAfterTwoPicks, 2);
    EXPECT_TRUE(MainStillWorks);
    EXPECT_FALSE(VisibleAfterClose);
    EXPECT_EQ(PlaceAgain, Bounds(10, 20, 311, 176)) << "not centred again";
}

TEST(AboutFormTest, LayoutAsDesigned) {
    THeadlessBackend Backend;
    TFormAbout* About = nullptr;  // outlives the application, as a global does
    // Declared last and so destroyed first, while Backend and the About pointer are still there.
    TApplication Application(Backend.Parts());
    Application.CreateForm(About);
    EXPECT_EQ(About->Caption(), "About");
    EXPECT_EQ(About->Menu(), nullptr);
    EXPECT_EQ(About->Position(), TPosition::poScreenCenter);
    EXPECT_EQ(About->LabelName->Caption(), "Kivrel");
    EXPECT_EQ(About->LabelName->Font().Name(), "Times New Roman");
    EXPECT_EQ(About->LabelName->Font().Height(), 37);
    EXPECT_EQ(About->LabelName->Font().Charset(), ANSI_CHARSET);
    EXPECT_EQ(About->LabelVersion->Caption(), std::string("Ver. ") + ProgramVersion);
    EXPECT_EQ(About->LabelVersion->BoundsRect().Left, 208);
    EXPECT_EQ(About->LabelVersion->BoundsRect().Top, 56);
    EXPECT_FALSE(About->LabelCopyright->Caption().empty());
    EXPECT_FALSE(About->Visible()) << "created hidden";
    // The same 311 x 176 is written into the bounds expected by the reappearing test above; a new
    // size has to change both.
    EXPECT_EQ(About->Width(), 311);
    EXPECT_EQ(About->Height(), 176);
}

}  // namespace
}  // namespace kivrel
