// Kivrel end to end on an X display: the real application object and
// start-up, the real SDL layer with a virtual pad attached in this
// process, the real XTest output typing into an xterm that runs
// "cat > FILE". The stick directions come from the key table itself: a
// breadth-first search finds the commits that reach each wanted slot.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include "app/Kivrel.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "platform/linux/LinuxBackend.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/qt/Cp932.h"
#include "tests/linux/QtReader.h"
#include "tests/linux/QtTestMain.h"
#include "tests/linux/QtWait.h"
#include "tests/linux/XSession.h"
#include "tests/support/KeyTablePaths.h"
#include "tests/support/TestText.h"
#include "ui/AboutForm.h"
#include "ui/forms/Forms.h"
#include "ui/MainForm.h"

extern char** environ;

namespace kivrel {
namespace {

namespace fs = std::filesystem;
using test::ReadLabels;
using test::Sj;

using test::TSteps;
using test::WaitFor;

std::string ReadAll(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

pid_t Spawn(const std::vector<std::string>& Args) {
    std::vector<char*> Argv;
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
    return Pid;
}

// Waits for Pid to end; its wait status, or -1 past the deadline.
int WaitExit(pid_t Pid, int Ms) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (std::chrono::steady_clock::now() < End) {
        int Status = 0;
        if (waitpid(Pid, &Status, WNOHANG) == Pid) return Status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The stick positions of the eight directions.
void StickTo(SDL_Joystick* Pad, int Direction) {
    static const Sint16 Axes[8][2] = {{0, -32768},    {32767, -32768}, {32767, 0},
                                      {32767, 32767}, {0, 32767},      {-32768, 32767},
                                      {-32768, 0},    {-32768, -32768}};
    SDL_JoystickSetVirtualAxis(Pad, 0, Axes[Direction][0]);
    SDL_JoystickSetVirtualAxis(Pad, 1, Axes[Direction][1]);
}

using test::TSlotTest;

// SDL's virtual pad, two axes and four buttons, plugged in while it lives;
// Pad is null when SDL cannot make it. Reads counts SDL's readings of it.
struct TVirtualPad {
    TVirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
        SDL_VirtualJoystickDesc Desc{};
        Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        Desc.naxes = 2;
        Desc.nbuttons = 4;
        Desc.userdata = this;
        Desc.Update = [](void* Plugged) { ++static_cast<TVirtualPad*>(Plugged)->Reads; };
        Index = SDL_JoystickAttachVirtualEx(&Desc);
        if (Index >= 0) Pad = SDL_JoystickOpen(Index);
    }
    ~TVirtualPad() {
        if (Pad) SDL_JoystickClose(Pad);
        if (Index >= 0) SDL_JoystickDetachVirtual(Index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    TVirtualPad(const TVirtualPad&) = delete;
    TVirtualPad& operator=(const TVirtualPad&) = delete;
    int Index = -1;
    SDL_Joystick* Pad = nullptr;
    uint64_t Reads = 0;
};

TKeyStroke KeyOf(char Ch) {
    TKeyStroke K;
    CharToKey(Ch, K.VirtualKey, K.Shift, K.Ctrl, K.Alt, K.Kana);
    return K;
}

struct TWanted {
    const char* What;      // for messages
    const char* Expected;  // what the xterm receives
    TSlotTest Accepts;
};

bool Exposed(const QWidget* W) {
    return W != nullptr && W->windowHandle() != nullptr && W->windowHandle()->isExposed();
}

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

bool BoxShown() { return Exposed(OpenBox()); }

// Clicks the OK button of Box with the mouse, as a user would: the
// xdotool process doing it. The pointer goes to a corner first: a
// synchronous move to where it already is (the same box of a run before,
// on the same display) would wait for ever.
pid_t ClickOk(QMessageBox* Box) {
    QAbstractButton* Ok = Box->button(QMessageBox::Ok);
    const QPoint At = Ok->mapTo(Box, Ok->rect().center());
    return Spawn({"xdotool", "mousemove", "1", "1", "mousemove", "--window",
                  std::to_string(Box->winId()), "--sync", std::to_string(At.x()),
                  std::to_string(At.y()), "click", "1"});
}

size_t NodeIndex(const TKeyToString& Table, const TLinkNode* Node) {
    for (size_t I = 0; I < Table.Nodes().size(); ++I)
        if (Table.Nodes()[I].get() == Node) return I;
    return static_cast<size_t>(-1);
}

// What a driver running inside Kivrel's message loop found wrong, reported
// once the loop has ended. Check(Ok, What) notes What unless Ok and returns
// Ok.
struct TFailures {
    bool operator()(bool Ok, const std::string& What) {
        if (!Ok) Notes.push_back(What);
        return Ok;
    }
    void Report() const {
        for (const std::string& N : Notes) ADD_FAILURE() << N;
    }
    std::vector<std::string> Notes;
};

// Two more readings of the pad: what was set on it has been seen.
bool Settle(const TVirtualPad& Plugged) {
    const uint64_t Target = Plugged.Reads + 2;
    return WaitFor([&] { return Plugged.Reads >= Target; });
}

// Presses and releases Button (0 is button 1), each seen.
void PressButton(const TVirtualPad& Plugged, int Button) {
    SDL_JoystickSetVirtualButton(Plugged.Pad, Button, 1);
    Settle(Plugged);
    SDL_JoystickSetVirtualButton(Plugged.Pad, Button, 0);
    Settle(Plugged);
}

// Commits the slots along Path with the stick and button 1, Plan following
// the main window's table; false once a step failed.
bool CommitAlong(const TVirtualPad& Plugged, TKeyToString& Plan, const std::vector<int>& Path,
                 const std::string& What, TFailures& Check) {
    for (const int D : Path) {
        StickTo(Plugged.Pad, D);
        if (!Check(WaitFor([&] { return FormMain->KeyTable->Direction == D; }),
                   "the stick did not select a direction"))
            return false;
        PressButton(Plugged, 0);
        Plan.SetDirection(D);
        Plan.CurrentNode = Plan.CurrentNode->Links[D];
        if (!Check(NodeIndex(*FormMain->KeyTable, FormMain->KeyTable->CurrentNode) ==
                       NodeIndex(Plan, Plan.CurrentNode),
                   "button 1 did not commit on the way to " + What))
            return false;
    }
    return true;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        X = std::make_unique<test::TXSession>();
        if (!X->Ok()) GTEST_SKIP() << "cannot open the X display";
        Dir = fs::temp_directory_path() / ("kivrel-e2e-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "data");
        fs::copy_file(fs::path(KIVREL_SOURCE_DIR) / "data" / "KeyTable2.ini",
                      Dir / "data" / "KeyTable2.ini");
        // The user's settings of this test, not of whoever runs it.
        setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    }
    void TearDown() override {
        if (Xterm > 0) {
            kill(Xterm, SIGTERM);
            WaitExit(Xterm, 5000);
        }
        X.reset();
        unsetenv("XDG_CONFIG_HOME");
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    // An xterm titled Title whose typing goes to Out, made active and
    // followed as Kivrel's target: its window; 0 once a step failed.
    uint64_t StartTarget(const std::string& Title, const fs::path& Out, TFailures& Check) {
        Xterm = Spawn({"xterm", "-T", Title, "-e", "sh", "-c", "exec cat > " + Out.string()});
        uint64_t Term = 0;
        if (!Check(Xterm > 0 && WaitFor([&] { return (Term = X->FindWindow(Title)) != 0; }),
                   "no xterm window"))
            return 0;
        X->Activate(Term);
        if (!Check(WaitFor([&] { return FormMain->TargetWindow == Term; }),
                   "TargetWindow did not follow the active xterm"))
            return 0;
        return Term;
    }

    std::unique_ptr<test::TXSession> X;
    fs::path Dir;
    pid_t Xterm = -1;
};

TEST_F(EndToEnd, ThePadTypesIntoAnXtermThroughTheDefaultKeyTable) {
    const fs::path Out = Dir / "typed.txt";
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);

    TVirtualPad Plugged;
    SDL_Joystick* Pad = Plugged.Pad;
    ASSERT_NE(Pad, nullptr) << SDL_GetError();

    TLinuxBackend Backend;
    ASSERT_TRUE(Backend.HasKeyboard()) << Cp932ToUtf8(Backend.KeyboardProblem());
    auto* XTest = dynamic_cast<TXTestKeyboard*>(&Backend.Keyboard());
    ASSERT_NE(XTest, nullptr) << "on X the keystrokes go through XTest";

    // The same table the main window loads, read the same way, to plan
    // the commits on.
    std::unique_ptr<TKeyToString> Plan;
    std::vector<TWanted> Wanted;
    {
        TKeyboardScope Scope(Backend.Keyboard());
        Plan = std::make_unique<TKeyToString>(
            KeyTableTextFromBytes(ReadAll(Dir / "data" / "KeyTable2.ini")));
        const std::vector<TKeyStroke> Ka{KeyOf('k'), KeyOf('a')}, Ki{KeyOf('k'), KeyOf('i')};
        const std::vector<TKeyStroke> ShiftA{TKeyStroke{65, true}}, Enter{TKeyStroke{13}};
        const auto Keys = [](std::vector<TKeyStroke> K) {
            return [K](const TLinkNode& N, int D) { return N.Keys[D] == K; };
        };
        Wanted = {{"ka", "ka", Keys(Ka)},
                  {"A with Shift", "A", Keys(ShiftA)},
                  {"ki", "ki", Keys(Ki)},
                  {"Enter", "\n", Keys(Enter)}};
    }

    std::string Expected;
    TFailures Check;

    // The driver runs inside the application's message loop, as a user
    // would act while Kivrel runs.
    QTimer::singleShot(0, [&] {
        const auto Run = [&] {
            if (!Check(WaitFor([&] { return FormMain && FormMain->KeyTable && Backend.Joystick.PadOpen(); }),
                       "the main window did not start with a table and a capture"))
                return;
            const uint64_t Term = StartTarget("kivrel-e2e-" + std::to_string(getpid()), Out, Check);
            if (Term == 0) return;

            // The window keeps its designed outer size, frame included,
            // once the window manager has framed it.
            Check(WaitFor([&] {
                      const TRect B = Backend.Windows.WindowBounds(FormMain->Handle());
                      return B.Width() == 377 && B.Height() == 396;
                  }),
                  "the main window's outer size is not 377 x 396");

            // Kivrel's own window active: no target change. Button 2 then
            // brings the xterm back.
            const uint64_t Own = Backend.Windows.Widget(FormMain->Handle())->winId();
            X->Activate(Own);
            if (!Check(WaitFor([&] { return X->ActiveWindow() == Own; }),
                       "Kivrel's window did not become active"))
                return;
            PressButton(Plugged, 1);
            if (!Check(WaitFor([&] { return X->ActiveWindow() == Term; }),
                       "button 2 did not activate TargetWindow"))
                return;
            Check(FormMain->TargetWindow == Term, "Kivrel's own window became the target");

            for (const TWanted& W : Wanted) {
                const auto Path = test::CommitsTo(*Plan->CurrentNode, W.Accepts);
                if (!Check(Path.has_value(), std::string("no way to ") + W.What + " in the key table"))
                    return;
                if (!CommitAlong(Plugged, *Plan, *Path, W.What, Check)) return;
                Expected += W.Expected;
                if (Expected == "kaA") {
                    // Button 3, the Kanji key: it switches the input method
                    // and types nothing; the labels stay.
                    const auto Shown = [&] {
                        std::vector<std::string> Captions;
                        for (const auto& L : ReadLabels(Backend.Windows.Widget(FormMain->Handle())))
                            Captions.push_back(L.Caption);
                        return Captions;
                    };
                    const std::vector<std::string> Before = Shown();
                    PressButton(Plugged, 2);
                    Check(Before.size() == 8 && Shown() == Before, "button 3 changed the labels");
                }
            }
            // The xterm's line reaches cat, and the file, with the Enter.
            Check(WaitFor([&] { return ReadAll(Out) == Expected; }),
                  "the xterm received \"" + ReadAll(Out) + "\"");

            // For a look: the window, and the whole screen with the xterm.
            const fs::path Shots(KIVREL_BINARY_DIR);
            const std::string Kind = X->HasWindowManager() ? "-wm" : "";
            Backend.Windows.Widget(FormMain->Handle())->grab().save(
                QString::fromStdString((Shots / ("kivrel-e2e-window" + Kind + ".png")).string()));
            const std::string Import = "import -window root " +
                                       (Shots / ("kivrel-e2e-screen" + Kind + ".png")).string() +
                                       " 2>/dev/null";
            [[maybe_unused]] const int R = std::system(Import.c_str());
        };
        Run();
        FormMain->Close();  // as the close box: the program ends
    });

    EXPECT_EQ(RunKivrel(Backend.Parts()), 0);
    Check.Report();
    EXPECT_EQ(Expected, "kaAki\n");
    EXPECT_FALSE(X->AnyKeyDown()) << "a key stayed down after the end";

    fs::current_path(Previous);
}

// The English table (data/en), as the menu entry starts it for a locale
// that is not Japanese: each slot chosen by its caption types what the
// caption says.
TEST_F(EndToEnd, TheEnglishTableTypesWhatItsCaptionsSay) {
    fs::copy_file(fs::path(KIVREL_SOURCE_DIR) / "data" / "en" / "KeyTable2.ini",
                  Dir / "data" / "KeyTable2.ini", fs::copy_options::overwrite_existing);
    const fs::path Out = Dir / "typed.txt";
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);

    TVirtualPad Plugged;
    SDL_Joystick* Pad = Plugged.Pad;
    ASSERT_NE(Pad, nullptr) << SDL_GetError();
    TLinuxBackend Backend;
    ASSERT_TRUE(Backend.HasKeyboard()) << Cp932ToUtf8(Backend.KeyboardProblem());

    std::unique_ptr<TKeyToString> Plan;
    {
        TKeyboardScope Scope(Backend.Keyboard());
        Plan = std::make_unique<TKeyToString>(
            KeyTableTextFromBytes(ReadAll(Dir / "data" / "KeyTable2.ini")));
    }
    const std::vector<std::string> Captions = {"H", "i", ",", "Space", "4", "2",    "!",
                                               "Tab", "o", "k", "?",   "(", ")",   "Enter"};
    const std::string Wanted = "Hi, 42!\tok?()\n";

    TFailures Check;
    QTimer::singleShot(0, [&] {
        const auto Run = [&] {
            if (!Check(WaitFor([&] { return FormMain && FormMain->KeyTable && Backend.Joystick.PadOpen(); }),
                       "the main window did not start with a table and a capture"))
                return;
            if (StartTarget("kivrel-e2e-en-" + std::to_string(getpid()), Out, Check) == 0) return;
            Settle(Plugged);
            for (const std::string& Caption : Captions) {
                const auto Path = test::CommitsTo(*Plan->CurrentNode, [&](const TLinkNode& N, int D) {
                    return N.Identifiers[D] == Caption && !N.Keys[D].empty();
                });
                if (!Check(Path.has_value(), "no slot captioned " + Caption))
                    return;
                if (!CommitAlong(Plugged, *Plan, *Path, Caption, Check)) return;
            }
            Check(WaitFor([&] { return ReadAll(Out) == Wanted; }),
                  "the xterm received \"" + ReadAll(Out) + "\"");
            // For a look: the English captions in the window, the "More" menu open.
            const auto More = test::CommitsTo(*Plan->CurrentNode, [](const TLinkNode& N, int D) {
                return N.Identifiers[D] == "More" && N.Keys[D].empty();
            });
            if (More && More->size() == 1) {
                StickTo(Pad, (*More)[0]);
                WaitFor([&] { return FormMain->KeyTable->Direction == (*More)[0]; });
                Settle(Plugged);
            }
            Backend.Windows.Widget(FormMain->Handle())->grab().save(QString::fromStdString(
                (fs::path(KIVREL_BINARY_DIR) / "kivrel-e2e-english-window.png").string()));
        };
        Run();
        FormMain->Close();
    });

    EXPECT_EQ(RunKivrel(Backend.Parts()), 0);
    Check.Report();
    EXPECT_FALSE(X->AnyKeyDown()) << "a key stayed down after the end";
    fs::current_path(Previous);
}

TEST_F(EndToEnd, ThePadCarriesOnWhereItWasAfterAnErrorBoxIsClosed) {
    // Right opens a menu whose up slot types "a" and then fails on a key
    // code no keyboard has; its down slot types "c". The root's down slot
    // types "d", its left one Enter.
    std::ofstream(Dir / "data" / "KeyTable2.ini", std::ios::binary)
        << Sj("<root0><入力>\n"
              "<入力2><識別子>menu</識別子><入力>\n"
              "  <入力0><識別子>bad</識別子>"
              "<send_key><key_1>a</key_1><key_2>300</key_2></send_key></入力0>\n"
              "  <入力4><識別子>c</識別子><send_key><key_1>c</key_1></send_key></入力4>\n"
              "</入力></入力2>\n"
              "<入力4><識別子>d</識別子><send_key><key_1>d</key_1></send_key></入力4>\n"
              "<入力6><識別子>Enter</識別子><send_key><key_1>013</key_1></send_key></入力6>\n"
              "</入力></root0>\n");
    const fs::path Out = Dir / "typed.txt";
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);

    TVirtualPad Plugged;
    SDL_Joystick* Pad = Plugged.Pad;
    ASSERT_NE(Pad, nullptr) << SDL_GetError();

    TLinuxBackend Backend;
    ASSERT_TRUE(Backend.HasKeyboard()) << Cp932ToUtf8(Backend.KeyboardProblem());

    const std::string Title = "kivrel-e2e-box-" + std::to_string(getpid());
    uint64_t Term = 0;
    uint64_t PollsWanted = 0;
    QString BoxText;
    bool BoxOwnedByMain = false;
    pid_t Clicker = -1;
    const auto Polled = [&] { return Plugged.Reads >= PollsWanted; };
    const auto Button = [&](int N, bool Down) {
        SDL_JoystickSetVirtualButton(Pad, N, Down ? 1 : 0);
        PollsWanted = Plugged.Reads + 2;
    };
    const auto Selected = [&](int D) {
        return [&, D] { return FormMain->KeyTable->Direction == D; };
    };
    // Tilts the stick to D, waits for it, and presses and releases button 1.
    TSteps Steps;
    const auto Commit = [&](int D, const std::string& What) {
        Steps.Then(What + ": the stick", [] { return true; }, [&, D] { StickTo(Pad, D); });
        Steps.Then(What + ": selected", Selected(D), [&] { Button(0, true); });
        Steps.Then(What + ": button 1 seen", Polled, [&] { Button(0, false); });
        Steps.Then(What + ": released", Polled);
    };

    Steps.Then("the main window shown with its table and the pad",
               [&] {
                   return FormMain && FormMain->KeyTable && Backend.Joystick.PadOpen() &&
                          Exposed(Backend.Windows.Widget(FormMain->Handle()));
               },
               [&] {
                   Xterm = Spawn({"xterm", "-T", Title, "-e", "sh", "-c",
                                  "exec cat > " + Out.string()});
               });
    Steps.Then("an xterm window", [&] { return (Term = X->FindWindow(Title)) != 0; });
    // Asked again until it is: a window just mapped may not be managed yet.
    Steps.Then("the xterm active", [&] {
        if (X->ActiveWindow() != Term) X->Activate(Term);
        return X->ActiveWindow() == Term && FormMain->TargetWindow == Term;
    });
    Commit(2, "into the menu");
    Steps.Then("the stick up, the xterm still active", [&] { return X->ActiveWindow() == Term; },
               [&] { StickTo(Pad, 0); });
    Steps.Then("up selected", Selected(0), [&] { Button(0, true); });
    Steps.Then("the error box shown", BoxShown, [&] {
        QMessageBox* Box = OpenBox();
        BoxText = Box->text();
        BoxOwnedByMain = Box->parentWidget() == Backend.Windows.Widget(FormMain->Handle());
        SDL_JoystickSetVirtualButton(Pad, 0, 0);
        Clicker = ClickOk(Box);
    });
    Steps.Then("the error box closed", [&] { return OpenBox() == nullptr; });
    // The click gave the box the focus; its closing gives it back to the
    // xterm, with no button 2.
    Steps.Then("the xterm active again", [&] { return X->ActiveWindow() == Term; });
    // Still in the menu the failed commit left it in: down types "c" there
    // (the root's down would type "d").
    Commit(4, "down in the menu");
    Commit(6, "Enter at the root");
    Steps.Then("the xterm received \"ac\\n\"", [&] { return ReadAll(Out) == "ac\n"; });

    bool ClosedByTest = false;
    Steps.Start([&] {
        ClosedByTest = true;
        if (QMessageBox* Box = OpenBox()) Box->accept();
        FormMain->Close();
    });
    EXPECT_EQ(RunKivrel(Backend.Parts()), 0);
    EXPECT_TRUE(ClosedByTest) << "Kivrel ended by itself before: " << Steps.Stuck();
    EXPECT_TRUE(Steps.Done()) << "stuck at: " << Steps.Stuck() << "; the xterm received \""
                              << ReadAll(Out) << "\"";
    EXPECT_EQ(BoxText, QStringLiteral("範囲チェックエラー.\n<key_2> of \"bad\": key code 300 is above 255, "
                                      "no key has it."));
    EXPECT_TRUE(BoxOwnedByMain) << "the box does not belong to Kivrel's window";
    if (Clicker > 0) {
        EXPECT_NE(WaitExit(Clicker, 10000), -1);
    }

    fs::current_path(Previous);
}

TEST_F(EndToEnd, KivrelRunsOnAfterItsStartUpErrorBoxIsClosed) {
    // No key table: the box comes before the main window, while the xterm
    // has the focus.
    fs::remove(Dir / "data" / "KeyTable2.ini");
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);
    const std::string Title = "kivrel-e2e-start-" + std::to_string(getpid());
    Xterm = Spawn({"xterm", "-T", Title});
    uint64_t Term = 0;
    ASSERT_TRUE(Xterm > 0 && WaitFor([&] { return (Term = X->FindWindow(Title)) != 0; }));
    ASSERT_TRUE(WaitFor([&] {
        if (X->ActiveWindow() != Term) X->Activate(Term);
        return X->ActiveWindow() == Term;
    }));

    TLinuxBackend Backend;
    QString BoxText;
    pid_t Clicker = -1;
    TSteps Steps;
    std::vector<std::string> BoxRead;
    Steps.Then("the start-up box shown", BoxShown, [&] {
        BoxText = OpenBox()->text();
        BoxRead = test::ReadStaticTexts(OpenBox());
        Clicker = ClickOk(OpenBox());
    });
    Steps.Then("the box closed", [] { return OpenBox() == nullptr; });
    Steps.Then("the main window shown",
               [&] { return FormMain && Exposed(Backend.Windows.Widget(FormMain->Handle())); });
    // The loop goes on: the menu still opens the About window.
    Steps.Then("the About item picked", [] { return true; }, [&] {
        for (QAction* A : Backend.Windows.Widget(FormMain->Handle())->findChildren<QAction*>())
            if (A->text() == QStringLiteral("パージョン情報")) A->trigger();
    });
    Steps.Then("the About window visible",
               [&] { return Backend.Windows.IsWindowVisible(FormAbout->Handle()); });

    bool ClosedByTest = false;
    Steps.Start([&] {
        ClosedByTest = true;
        if (QMessageBox* Box = OpenBox()) Box->accept();
        FormMain->Close();
    });
    EXPECT_EQ(RunKivrel(Backend.Parts()), 0);
    EXPECT_TRUE(ClosedByTest) << "Kivrel ended by itself before: " << Steps.Stuck();
    EXPECT_TRUE(Steps.Done()) << "stuck at: " << Steps.Stuck();
    // The full path it tried below the message, also for a screen reader.
    const std::string Shown = "ファイル .\\data\\KeyTable2.ini は開けません.\nTried: " +
                              fs::absolute(Dir / "data" / "KeyTable2.ini").string();
    EXPECT_EQ(BoxText.toStdString(), Shown);
    EXPECT_EQ(BoxRead, std::vector<std::string>{Shown});
    if (Clicker > 0) {
        EXPECT_NE(WaitExit(Clicker, 10000), -1);
    }
    fs::current_path(Previous);
}

TEST_F(EndToEnd, KeepInFrontHoldsKivrelAboveAMaximisedWindowAndAtTheNextStart) {
    if (!X->HasWindowManager()) GTEST_SKIP() << "the above state is the window manager's";
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);
    const std::string Title = "kivrel-e2e-front-" + std::to_string(getpid());
    Xterm = Spawn({"xterm", "-T", Title});
    ASSERT_GT(Xterm, 0);

    TLinuxBackend Backend;
    uint64_t Own = 0, Term = 0;
    bool AboveAtStart = true, Checked = false;
    std::vector<uint64_t> Stack;
    QAction* Item = nullptr;
    const auto Index = [&](uint64_t W) {
        return std::find(Stack.begin(), Stack.end(), W) - Stack.begin();
    };
    TSteps Steps;
    Steps.Then("the main window and the xterm shown",
               [&] {
                   return FormMain && Exposed(Backend.Windows.Widget(FormMain->Handle())) &&
                          (Term = X->FindWindow(Title)) != 0;
               },
               [&] {
                   Own = Backend.Windows.Widget(FormMain->Handle())->winId();
                   AboveAtStart = X->HasWmState(Own, "_NET_WM_STATE_ABOVE");
                   for (QAction* A : Backend.Windows.Widget(FormMain->Handle())->findChildren<QAction*>())
                       if (A->text() == QStringLiteral("常に手前に表示")) Item = A;
                   if (Item) Item->trigger();
               });
    Steps.Then("the window manager holds Kivrel above",
               [&] { return Item && X->HasWmState(Own, "_NET_WM_STATE_ABOVE"); },
               [&] { Checked = Item->isChecked(); });
    // The user goes to the xterm and maximises it: Kivrel stays on top.
    Steps.Then("the xterm active and maximised", [&] {
        if (X->ActiveWindow() != Term) X->Activate(Term);
        if (!X->HasWmState(Term, "_NET_WM_STATE_MAXIMIZED_VERT")) X->Maximize(Term);
        Stack = X->Stacking();
        return X->ActiveWindow() == Term && X->HasWmState(Term, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               Index(Term) < static_cast<ptrdiff_t>(Stack.size());
    });
    Steps.Then("Kivrel above the xterm", [&] {
        Stack = X->Stacking();
        return Index(Own) < static_cast<ptrdiff_t>(Stack.size()) && Index(Own) > Index(Term);
    }, [&] {
        const std::string Shot = (fs::path(KIVREL_BINARY_DIR) / "kivrel-keep-in-front.png").string();
        [[maybe_unused]] const int R = std::system(("import -window root " + Shot + " 2>/dev/null").c_str());
    });
    bool ClosedByTest = false;
    Steps.Start([&] {
        ClosedByTest = true;
        FormMain->Close();
    });
    EXPECT_EQ(RunKivrel(Backend.Parts()), 0);
    EXPECT_TRUE(ClosedByTest);
    EXPECT_TRUE(Steps.Done()) << "stuck at: " << Steps.Stuck();
    EXPECT_FALSE(AboveAtStart) << "off by default";
    EXPECT_TRUE(Checked);
    EXPECT_EQ(ReadAll(Dir / "config" / "kivrel" / "kivrel.conf"), "StayOnTop=1\n");

    // The next start, the real program: above from its first showing.
    const pid_t Kivrel = Spawn({KIVREL_PROGRAM});
    fs::current_path(Previous);
    ASSERT_GT(Kivrel, 0);
    uint64_t Again = 0;
    EXPECT_TRUE(WaitFor([&] {
        Again = X->FindWindow("Kivrel");
        return Again != 0 && X->HasWmState(Again, "_NET_WM_STATE_ABOVE");
    })) << "the restarted Kivrel is not above";
    kill(Kivrel, SIGTERM);
    if (WaitExit(Kivrel, 10000) == -1) kill(Kivrel, SIGKILL), waitpid(Kivrel, nullptr, 0);
}

// With the table, and with a FIFO in its place (no writer: its open would
// wait for one, and SIGTERM then did nothing): the window or the open
// error's box comes up, and SIGTERM ends the program.
TEST_F(EndToEnd, SigtermEndsTheProgramTheNormalWay) {
    for (const bool Fifo : {false, true}) {
        SCOPED_TRACE(Fifo ? "a FIFO as the table" : "the table");
        if (Fifo) {
            fs::remove(Dir / "data" / "KeyTable2.ini");
            ASSERT_EQ(mkfifo((Dir / "data" / "KeyTable2.ini").c_str(), 0600), 0);
        }
        const fs::path Previous = fs::current_path();
        fs::current_path(Dir);
        const pid_t Kivrel = Spawn({KIVREL_PROGRAM});
        fs::current_path(Previous);
        ASSERT_GT(Kivrel, 0);
        EXPECT_TRUE(WaitFor([&] { return X->FindWindow("Kivrel") != 0; })) << "no Kivrel window";
        kill(Kivrel, SIGTERM);
        const int Status = WaitExit(Kivrel, 10000);
        if (Status == -1) kill(Kivrel, SIGKILL), waitpid(Kivrel, nullptr, 0);
        ASSERT_NE(Status, -1) << "Kivrel did not end";
        EXPECT_TRUE(WIFEXITED(Status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(Status), 0);
    }
}

// Keymaps are the display's own: these change it, and so run only on a
// display of their own (with_wm.sh).
class LiveKeymap : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("KIVREL_PRIVATE_DISPLAY") == nullptr)
            GTEST_SKIP() << "changes the display's keymap: runs on a private display only";
    }
    void TearDown() override {
        if (std::getenv("KIVREL_PRIVATE_DISPLAY") != nullptr) {
            EXPECT_EQ(std::system("setxkbmap -layout us"), 0);
        }
    }
    std::unique_ptr<TXTestKeyboard> Open() {
        std::string Why;
        auto K = TXTestKeyboard::Open(nullptr, Why);
        EXPECT_NE(K, nullptr) << Why;
        return K;
    }
    test::TXSession X;
};

TEST_F(LiveKeymap, JapaneseImeKeysAndTheKanaGroup) {
    ASSERT_EQ(std::system("setxkbmap -layout jp,jp -variant ,kana"), 0);
    auto K = Open();
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->Layout().KanaGroup(), 1);
    EXPECT_EQ(K->VkKeyScanA('\xB1'), 0x833);  // ｱ: the kana group's "3"

    // The Kanji key lands on the key that carries Zenkaku_Hankaku.
    K->KeybdEvent(0x19, 0, 0, 0);
    const uint32_t Kanji = K->Layout().KeyOfKeysym(0xFF2A);
    ASSERT_NE(Kanji, 0u);
    EXPECT_EQ(X.KeysDown(), std::vector<uint32_t>{Kanji});
    K->KeybdEvent(0x19, 0, 0x0002, 0);
    EXPECT_FALSE(X.KeyDown(Kanji));

    // Kana held: the kana group while it is held, the group before after.
    EXPECT_EQ(X.LockedGroup(), 0u);
    K->KeybdEvent(0x15, 0, 0, 0);
    EXPECT_EQ(X.LockedGroup(), 1u);
    K->KeybdEvent(0x15, 0, 0x0002, 0);
    EXPECT_EQ(X.LockedGroup(), 0u);

    // Whatever is held when the keyboard goes, goes up with it.
    K->KeybdEvent(0x10, 0, 0, 0);
    K->KeybdEvent(0x15, 0, 0, 0);
    K->KeybdEvent('A', 0, 0, 0);
    EXPECT_TRUE(X.AnyKeyDown());
    K.reset();
    EXPECT_FALSE(X.AnyKeyDown());
    EXPECT_EQ(X.LockedGroup(), 0u);
}

TEST_F(LiveKeymap, AKeymapWithoutZenkakuHankakuGetsItWhileKivrelRuns) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const uint32_t KanjiKey = 85 + 8;  // KEY_ZENKAKUHANKAKU
    ASSERT_EQ(X.KeysymOf(KanjiKey), 0u);
    auto K = Open();
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0xFF2Au);
    K->KeybdEvent(0x19, 0, 0, 0);
    EXPECT_TRUE(X.KeyDown(KanjiKey));
    K->KeybdEvent(0x19, 0, 0x0002, 0);
    EXPECT_FALSE(X.KeyDown(KanjiKey));
    K.reset();
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0u) << "the keymap is as it was";
}

// The root window's note of a Kanji key binding ("HOST PID KEY"), or "".
std::string BindingNote() {
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    std::string Note;
    if (!xcb_connection_has_error(C)) {
        const char Name[] = "_KIVREL_KANJI_BINDING";
        xcb_intern_atom_reply_t* A =
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, sizeof Name - 1, Name), nullptr);
        if (A != nullptr && A->atom != XCB_ATOM_NONE) {
            const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
            xcb_get_property_reply_t* P = xcb_get_property_reply(
                C, xcb_get_property(C, 0, Root, A->atom, XCB_ATOM_STRING, 0, 256), nullptr);
            if (P != nullptr) {
                Note.assign(static_cast<const char*>(xcb_get_property_value(P)),
                            static_cast<size_t>(xcb_get_property_value_length(P)));
                free(P);
            }
        }
        free(A);
    }
    xcb_disconnect(C);
    return Note;
}

TEST_F(LiveKeymap, EverySignalThatEndsKivrelGivesTheKeyBackAndAfterSigkillTheNextStartDoes) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const uint32_t KanjiKey = 85 + 8;
    ASSERT_EQ(X.KeysymOf(KanjiKey), 0u);
    const auto Bound = [&](pid_t Pid) {
        return WaitFor([&] {
            return X.KeysymOf(KanjiKey) == 0xFF2Au &&
                   BindingNote().find(" " + std::to_string(Pid) + " ") != std::string::npos;
        });
    };
    for (const int Signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM}) {
        SCOPED_TRACE(strsignal(Signal));
        const pid_t Kivrel = Spawn({KIVREL_PROGRAM});
        ASSERT_GT(Kivrel, 0);
        EXPECT_TRUE(Bound(Kivrel));
        kill(Kivrel, Signal);
        const int Status = WaitExit(Kivrel, 10000);
        if (Status == -1) kill(Kivrel, SIGKILL), waitpid(Kivrel, nullptr, 0);
        ASSERT_NE(Status, -1) << "Kivrel did not end";
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "ended by the signal itself";
        EXPECT_EQ(X.KeysymOf(KanjiKey), 0u) << "the key keeps Zenkaku_Hankaku";
        EXPECT_EQ(BindingNote(), "");
    }
    // SIGKILL leaves the binding; the next Kivrel undoes it, binds it as
    // its own, and gives it back at its end.
    const pid_t Killed = Spawn({KIVREL_PROGRAM});
    ASSERT_GT(Killed, 0);
    EXPECT_TRUE(Bound(Killed));
    kill(Killed, SIGKILL);
    waitpid(Killed, nullptr, 0);
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0xFF2Au);
    const pid_t Next = Spawn({KIVREL_PROGRAM});
    ASSERT_GT(Next, 0);
    EXPECT_TRUE(Bound(Next)) << "the next Kivrel took the binding as the keymap's own";
    kill(Next, SIGTERM);
    EXPECT_NE(WaitExit(Next, 10000), -1);
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0u);
}

TEST_F(LiveKeymap, AKeyRemappedSinceTheBindingKeepsItsNewSymbolAtTheEnd) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const uint32_t KanjiKey = 85 + 8, F13 = 0xFFCA;
    auto K = Open();
    ASSERT_NE(K, nullptr);
    ASSERT_EQ(X.KeysymOf(KanjiKey), 0xFF2Au);
    X.SetKeysym(KanjiKey, F13);  // someone else's, now
    EXPECT_TRUE(K->FollowKeymap());
    EXPECT_EQ(K->Layout().BaseKeysym(KanjiKey), F13);
    K.reset();
    EXPECT_EQ(X.KeysymOf(KanjiKey), F13);
}

TEST_F(LiveKeymap, CtrlAltBeforeAnAltGrKeyBecomesLevelThree) {
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
    auto K = Open();
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->VkKeyScanA('@'), 0x600 | 'Q');
    TKeyboardScope Scope(*K);
    // SendKey's own events, stopped after the key's press to look.
    K->KeybdEvent(0x11, 0, 0, 0);
    K->KeybdEvent(0x12, 0, 0, 0);
    K->KeybdEvent('Q', 0, 0, 0);
    const uint32_t Level3 = 100 + 8;  // KEY_RIGHTALT, the AltGr key
    const uint32_t KeyQ = 16 + 8;     // KEY_Q
    ASSERT_EQ(K->Layout().BaseKeysym(Level3), 0xFE03u);  // ISO_Level3_Shift
    EXPECT_EQ(X.KeysDown(), (std::vector<uint32_t>{KeyQ, Level3}))
        << "Ctrl and Alt give way to AltGr";
    K->KeybdEvent('Q', 0, 0x0002, 0);
    EXPECT_FALSE(X.KeyDown(Level3));
    // A whole keystroke leaves nothing down.
    SendKey(0x40 + 17, false, true, true, false);
    EXPECT_FALSE(X.AnyKeyDown());
}

// Desktops that load several layouts switch between them by locking
// another group: followed like a new keymap. The Kanji key's binding has
// one group, which the others wrap to: bound once, given back at the end.
TEST_F(LiveKeymap, AnotherGroupIsFollowedLikeANewKeymap) {
    ASSERT_EQ(std::system("setxkbmap -layout us,de"), 0);
    X.LockGroup(1);  // de, when Kivrel starts
    const uint32_t KanjiKey = 85 + 8;
    auto K = Open();
    ASSERT_NE(K, nullptr);
    const uint64_t Keys = X.OpenKeyWindow("kivrel-group-" + std::to_string(getpid()));
    ASSERT_TRUE(WaitFor([&] {
        if (X.ActiveWindow() != Keys) X.Activate(Keys);
        return X.ActiveWindow() == Keys;
    }));
    TKeyboardScope Scope(*K);
    K->FollowKeymap();  // the binding's own report
    ASSERT_FALSE(K->FollowKeymap()) << "the keymap is read again and again";
    EXPECT_EQ(K->Layout().BaseGroup(), 1u);
    const TKeyStroke ZOnDe = KeyOf('z');
    X.LockGroup(0);  // us
    EXPECT_TRUE(K->FollowKeymap());
    EXPECT_EQ(K->Layout().BaseGroup(), 0u);
    EXPECT_FALSE(K->FollowKeymap()) << "the keymap is read again and again";
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0xFF2Au);
    for (const TKeyStroke& Z : {ZOnDe, KeyOf('z')})
        SendKey(Z.VirtualKey, Z.Shift, Z.Ctrl, Z.Alt, Z.Kana);
    SendKey(0x19, false, false, false, false);  // the Kanji key
    std::vector<uint32_t> Got;
    WaitFor([&] {
        for (const uint32_t S : X.TakeTypedKeysyms()) Got.push_back(S);
        return Got.size() >= 3;
    });
    EXPECT_EQ(Got, (std::vector<uint32_t>{'z', 'z', 0xFF2A}));
    K.reset();
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0u) << "the keymap is not as it was";
}

// Letters that moved onto the places of punctuation (a "," where US has
// M or W) must leave that punctuation a code of its own.
TEST_F(LiveKeymap, EveryCharacterTheLookupFindsTypesItselfOnItsKeymap) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    auto K = Open();
    ASSERT_NE(K, nullptr);
    const uint64_t Keys = X.OpenKeyWindow("kivrel-chars-" + std::to_string(getpid()));
    ASSERT_TRUE(WaitFor([&] {
        if (X.ActiveWindow() != Keys) X.Activate(Keys);
        return X.ActiveWindow() == Keys;
    }));
    TKeyboardScope Scope(*K);
    for (const char* Layout : {"us", "de", "fr", "us -variant dvorak", "jp"}) {
        ASSERT_EQ(std::system(("setxkbmap -layout " + std::string(Layout)).c_str()), 0);
        K->FollowKeymap();
        std::vector<char> Sent;
        std::vector<uint32_t> Want, Got;
        for (int C = 0x20; C < 0x7F; ++C) {
            const int16_t Answer = K->VkKeyScanA(static_cast<char>(C));
            if (Answer < 0) continue;
            Sent.push_back(static_cast<char>(C));
            Want.push_back(KeysymOfCp932Byte(static_cast<char>(C)));
            SendKey(static_cast<uint8_t>(Answer & 0xFF), (Answer & 0x100) != 0,
                    (Answer & 0x200) != 0, (Answer & 0x400) != 0, (Answer & 0x800) != 0);
        }
        EXPECT_GT(Sent.size(), 80u) << Layout;
        WaitFor([&] {
            for (const uint32_t S : X.TakeTypedKeysyms()) Got.push_back(S);
            return Got.size() >= Want.size();
        });
        ASSERT_EQ(Got.size(), Want.size()) << Layout;
        for (size_t I = 0; I < Want.size(); ++I)
            EXPECT_EQ(Got[I], Want[I]) << Layout << ": \"" << Sent[I] << "\" typed keysym 0x"
                                       << std::hex << Got[I];
    }
}

TEST_F(LiveKeymap, TheKanjiKeyAndOneCharacterKeysFollowEveryNewKeymap) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const fs::path Dir = fs::temp_directory_path() / ("kivrel-keymap-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "data");
    // Up types "ka": keys that type the same on every layout below. Right
    // types "zy", letters whose keys trade places between us and de: the
    // table is read on us, and the letters must follow each new keymap.
    std::ofstream(Dir / "data" / "KeyTable2.ini", std::ios::binary)
        << Sj("<root0><入力><入力0><識別子>ka</識別子>"
              "<send_key><key_1>k</key_1><key_2>a</key_2></send_key></入力0>"
              "<入力2><識別子>zy</識別子>"
              "<send_key><key_1>z</key_1><key_2>y</key_2></send_key></入力2></入力></root0>");
    const fs::path Previous = fs::current_path();
    fs::current_path(Dir);

    TVirtualPad Plugged;
    SDL_Joystick* Pad = Plugged.Pad;
    ASSERT_NE(Pad, nullptr) << SDL_GetError();

    const uint32_t ZenkakuHankaku = 0xFF2A, KanjiKey = 85 + 8;  // KEY_ZENKAKUHANKAKU
    // What each layout types, and whether it lacks a Zenkaku_Hankaku key
    // (Kivrel then binds one on the Hankaku/Zenkaku key).
    struct TLayout {
        const char* Name;
        bool Binds;
    };
    const TLayout Layouts[] = {{"us", true}, {"de", true}, {"jp", false}, {"us", true}};
    TFailures Check;

    auto Backend = std::make_unique<TLinuxBackend>();
    ASSERT_NE(dynamic_cast<TXTestKeyboard*>(&Backend->Keyboard()), nullptr);
    QTimer::singleShot(0, [&] {
        // What the key window receives until Want is all there.
        const auto Receives = [&](const std::vector<uint32_t>& Want, const std::string& Step) {
            std::vector<uint32_t> Got;
            WaitFor([&] {
                for (const uint32_t S : X.TakeTypedKeysyms()) Got.push_back(S);
                return Got.size() >= Want.size();
            });
            std::string Seen;
            for (const uint32_t S : Got) Seen += " 0x" + QString::number(S, 16).toStdString();
            return Check(Got == Want, Step + ": the key window received keysyms" + Seen);
        };
        const auto Run = [&] {
            if (!Check(WaitFor([&] {
                           return FormMain && FormMain->KeyTable && Backend->Joystick.PadOpen() &&
                                  Exposed(Backend->Windows.Widget(FormMain->Handle()));
                       }),
                       "the main window did not start with a table and a capture"))
                return;
            const uint64_t Keys = X.OpenKeyWindow("kivrel-keys-" + std::to_string(getpid()));
            if (!Check(WaitFor([&] {
                           if (X.ActiveWindow() != Keys) X.Activate(Keys);
                           return X.ActiveWindow() == Keys && FormMain->TargetWindow == Keys;
                       }),
                       "the key window did not become active"))
                return;
            StickTo(Pad, 0);
            if (!Check(WaitFor([&] { return FormMain->KeyTable->Direction == 0; }),
                       "the stick did not select up"))
                return;
            const auto Type = [&](const std::vector<TKeyStroke>& Keys) {
                for (const TKeyStroke& K : Keys)
                    SendKey(K.VirtualKey, K.Shift, K.Ctrl, K.Alt, K.Kana);
            };
            for (size_t I = 0; I < std::size(Layouts); ++I) {
                const TLayout& L = Layouts[I];
                const std::string Step = std::to_string(I) + " " + L.Name;
                // "z" and "y" looked up on the keymap before this one.
                const std::vector<TKeyStroke> Before = {KeyOf('z'), KeyOf('y')};
                Check(std::system(("setxkbmap -layout " + std::string(L.Name)).c_str()) == 0,
                      Step + ": setxkbmap failed");
                // Bound again without waiting for a keystroke.
                if (L.Binds)
                    Check(WaitFor([&] { return X.KeysymOf(KanjiKey) == ZenkakuHankaku; }),
                          Step + ": the Hankaku/Zenkaku key was not bound again");
                PressButton(Plugged, 2);  // button 3: the Kanji key
                Receives({ZenkakuHankaku}, Step + " button 3");
                PressButton(Plugged, 0);  // button 1: "ka" from the table
                Receives({'k', 'a'}, Step + " button 1");
                // CharToKey from this keymap: "@" is Shift+2 on us, AltGr+Q
                // on de, a key of its own on jp.
                TKeyStroke At;
                CharToKey('@', At.VirtualKey, At.Shift, At.Ctrl, At.Alt, At.Kana);
                SendKey(At.VirtualKey, At.Shift, At.Ctrl, At.Alt, At.Kana);
                Receives({'@'}, Step + " @");
                // Letters keep their meaning: the table's, those looked up
                // before the change and those looked up now.
                StickTo(Pad, 2);
                if (!Check(WaitFor([&] { return FormMain->KeyTable->Direction == 2; }),
                           Step + ": the stick did not select right"))
                    return;
                PressButton(Plugged, 0);  // button 1: "zy" from the table
                Receives({'z', 'y'}, Step + " button 1 right");
                Type(Before);
                Receives({'z', 'y'}, Step + " zy looked up on the keymap before");
                Type({KeyOf('z'), KeyOf('y'), KeyOf('Z')});
                Receives({'z', 'y', 'Z'}, Step + " zyZ looked up now");
                StickTo(Pad, 0);
                if (!Check(WaitFor([&] { return FormMain->KeyTable->Direction == 0; }),
                           Step + ": the stick did not select up again"))
                    return;
            }
        };
        Run();
        FormMain->Close();
    });
    EXPECT_EQ(RunKivrel(Backend->Parts()), 0);
    Backend.reset();
    Check.Report();
    EXPECT_EQ(X.KeysymOf(KanjiKey), 0u) << "the keymap is not as it was";
    EXPECT_FALSE(X.AnyKeyDown());

    fs::current_path(Previous);
    fs::remove_all(Dir);
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    return kivrel::test::RunQtTests(argc, argv, kivrel::test::TQtPlatform::X);
}
