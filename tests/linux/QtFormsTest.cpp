// The two windows on the Qt backend, on Qt's offscreen platform, driven by
// SDL's virtual joystick through the backend's own polling.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "keyboard/SysUtils.h"
#include "platform/linux/Cp932.h"
#include "platform/linux/QtBackend.h"
#include "tests/core/RecordingKeyboard.h"
#include "tests/core/TestText.h"
#include "tests/linux/QtReader.h"
#include "tests/linux/QtTestMain.h"
#include "tests/linux/QtWait.h"
#include "tests/linux/VirtualPad.h"
#include "ui/AboutForm.h"
#include "ui/MainForm.h"
#include "ui/forms/Forms.h"

namespace kivrel {
namespace {

namespace fs = std::filesystem;
using test::Sj;

using test::TSteps;
using test::WaitFor;

const char* const WorkedExample =
    "Key table of the pad; text outside the elements is ignored.\n"
    "<root0>\n"
    "  <入力>\n"
    "    <入力0><識別子>か行</識別子>\n"
    "      <入力>\n"
    "        <入力0><識別子>か</識別子><send_key><key_1>k</key_1><key_2>a</key_2></send_key></入力0>\n"
    "        <入力2><識別子>き</識別子><send_key><key_1>k</key_1><key_2>i</key_2></send_key></入力2>\n"
    "      </入力>\n"
    "    </入力0>\n"
    "    <入力2><識別子>改行</識別子><send_key><key_1>013</key_1></send_key></入力2>\n"
    "    <入力4><識別子>後退</識別子><send_key><key_1>008</key_1></send_key></入力4>\n"
    "    <入力6><識別子>英字</識別子><link>root1</link></入力6>\n"
    "  </入力>\n"
    "</root0>\n"
    "<root1>\n"
    "  <入力>\n"
    "    <入力0><識別子>A</識別子><send_key><key_1>065S</key_1></send_key></入力0>\n"
    "    <入力4><識別子>全選択</識別子><send_key><key_1>065C</key_1></send_key><link>root0</link></入力4>\n"
    "    <入力6><識別子>かな</識別子><link>root0</link></入力6>\n"
    "  </入力>\n"
    "</root1>\n";

// A working directory of its own, with or without a key table, a virtual
// pad, and the application with both forms created, as start-up makes it.
class QtFormsTest : public ::testing::Test {
protected:
    void Start(const char* KeyTable, bool WithPad = true) {
        Dir = fs::temp_directory_path() / ("kivrel-qt-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "data");
        if (KeyTable) std::ofstream(Dir / "data" / "KeyTable2.ini", std::ios::binary) << Sj(KeyTable);
        Previous = fs::current_path();
        fs::current_path(Dir);

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        if (WithPad) PlugPad();

        Backend = std::make_unique<TQtBackend>(&Keys);
        Scope = std::make_unique<TKeyboardScope>(Keys);
        App = std::make_unique<TApplication>(Backend->Parts());
        App->Initialize();
        App->SetTitle("Kivrel");
        App->CreateForm(FormMain);
        App->CreateForm(FormAbout);
        FormMain->Show();
    }
    void TearDown() override {
        if (App) App->DestroyForms();
        App.reset();
        Scope.reset();
        Backend.reset();
        Pad.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        if (!Previous.empty()) fs::current_path(Previous);
        fs::remove_all(Dir);
    }

    // Without a node: the backend reads it every period.
    void PlugPad() {
        Pad = std::make_unique<test::TVirtualPad>(test::TVirtualPad::TShape{.Node = false});
        ASSERT_TRUE(Pad->Ok()) << Pad->Error();
    }
    void Stick(Sint16 X, Sint16 Y) { Pad->Stick(X, Y); }
    // Waits until the backend has read the pad twice more and delivered
    // what it found: the state set before is then handled.
    bool SettleJoystick() {
        const uint64_t Target = Backend->Joystick.Polls() + 2;
        return WaitFor([&] { return Backend->Joystick.Polls() >= Target; });
    }
    // Presses and releases button N (0 is button 1), each seen by a poll.
    void Click(int N) {
        Pad->Button(N, true);
        ASSERT_TRUE(SettleJoystick());
        Pad->Button(N, false);
        ASSERT_TRUE(SettleJoystick());
    }
    TLabel* Label(int I) const {
        TLabel* Labels[] = {FormMain->Label0, FormMain->Label1, FormMain->Label2,
                            FormMain->Label3, FormMain->Label4, FormMain->Label5,
                            FormMain->Label6, FormMain->Label7};
        return Labels[I];
    }
    // The main window's labels as a screen reader reads them, by direction
    // (they come in drawing order: Label1 ... Label7, Label0).
    std::vector<test::TReadLabel> Read() const {
        std::vector<test::TReadLabel> Labels = test::ReadLabels(Backend->Windows.Widget(FormMain->Handle()));
        std::vector<test::TReadLabel> ByDirection(8);
        for (size_t I = 0; I < Labels.size() && I < 8; ++I) ByDirection[(I + 1) % 8] = Labels[I];
        return ByDirection;
    }
    std::vector<int> EmphasisedLabels() const {
        std::vector<int> R;
        const auto Labels = Read();
        for (int I = 0; I < 8; ++I)
            if (Labels[I].Emphasised()) R.push_back(I);
        return R;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> R;
        for (const auto& L : Read()) R.push_back(L.Caption);
        return R;
    }

    fs::path Dir, Previous;
    std::unique_ptr<test::TVirtualPad> Pad;
    TRecordingKeyboard Keys;
    std::unique_ptr<TQtBackend> Backend;
    std::unique_ptr<TKeyboardScope> Scope;
    std::unique_ptr<TApplication> App;
};

using TCaptions = std::vector<std::string>;
const TCaptions DirectionNames = {"上", "右上", "右", "右下", "下", "左下", "左", "左上"};
const TCaptions Root0 = {"か行", "", "改行", "", "後退", "", "英字", ""};
const TCaptions SubMenu = {"か", "", "き", "", "", "", "", ""};

TEST_F(QtFormsTest, LabelsFollowTheStickAndTheCommits) {
    Start(WorkedExample);
    EXPECT_EQ(Captions(), DirectionNames);

    // Right leads back to the root: its captions, "改行" emphasised.
    Stick(32767, 0);
    ASSERT_TRUE(WaitFor([&] { return Captions() == Root0; }));
    EXPECT_EQ(EmphasisedLabels(), std::vector<int>{2});

    // The geometry of the labels with the Qt fonts: the self-sizing ones
    // keep their right or left edge and measure their text; the boxes of
    // up and down keep their size.
    const TLabel* L2 = Label(2);
    EXPECT_EQ(L2->BoundsRect().Right, 356);
    EXPECT_EQ(L2->Width(), Backend->Windows.TextWidth(L2->Font().Data(), L2->Caption()));
    EXPECT_EQ(Label(1)->BoundsRect().Right, 324);
    EXPECT_EQ(Label(1)->Width(), Backend->Windows.TextWidth(Label(1)->Font().Data(), " "));
    EXPECT_EQ(Label(6)->Left(), 16);
    EXPECT_EQ(Label(0)->BoundsRect(), Bounds(100, 16, 160, 26));
    EXPECT_EQ(Label(4)->BoundsRect(), Bounds(100, 320, 160, 26));
    EXPECT_EQ(Label(2)->Height(), Backend->Windows.TextMetrics(L2->Font().Data()).Height);

    // Left moves the emphasis.
    Stick(-32768, 0);
    ASSERT_TRUE(WaitFor([&] { return EmphasisedLabels() == std::vector<int>{6}; }));

    // Up leads into the sub-menu: its captions as a preview, no emphasis.
    Stick(0, -32768);
    ASSERT_TRUE(WaitFor([&] { return Captions() == SubMenu; }));
    EXPECT_TRUE(EmphasisedLabels().empty());

    // Button 1 enters it; right then button 1 types "ki" and goes home.
    Click(0);
    EXPECT_EQ(Captions(), SubMenu);
    EXPECT_TRUE(Keys.Events.empty());
    Stick(32767, 0);
    ASSERT_TRUE(WaitFor([&] { return EmphasisedLabels() == std::vector<int>{2}; }));
    Click(0);
    ASSERT_TRUE(WaitFor([&] { return Captions() == Root0; }));
    std::vector<uint8_t> Pressed;
    for (const TKeyEvent& E : Keys.Events)
        if (!E.IsRelease() && E.VirtualKey != 0x10 && E.VirtualKey != 0x11 && E.VirtualKey != 0x12 &&
            E.VirtualKey != 0x15)
            Pressed.push_back(E.VirtualKey);
    EXPECT_EQ(Pressed, (std::vector<uint8_t>{'K', 'I'}));
    EXPECT_EQ(Keys.Events.size(), 20u);
}

TEST_F(QtFormsTest, TheAccessibleLabelsStandWhereTheLabelsAreDrawn) {
    Start(WorkedExample);
    Stick(32767, 0);
    ASSERT_TRUE(WaitFor([&] { return Captions() == Root0; }));
    QWidget* Window = Backend->Windows.Widget(FormMain->Handle());
    QAccessibleInterface* Client = test::AccessibleClient(Window);
    ASSERT_NE(Client, nullptr);
    const auto Labels = Read();
    ASSERT_EQ(Client->childCount(), 8);
    for (int I = 0; I < 8; ++I) {
        SCOPED_TRACE(I);
        const test::TReadLabel& L = Labels[I];
        const TRect B = Label(I)->BoundsRect();
        // Client coordinates start at the client area, below the menu bar.
        const QPoint Origin = Client->rect().topLeft();
        EXPECT_GT(Origin.y(), Window->mapToGlobal(QPoint(0, 0)).y());
        EXPECT_EQ(L.Rect, QRect(Origin + QPoint(B.Left, B.Top), QSize(B.Width(), B.Height())));
        EXPECT_EQ(L.Role, QAccessible::StaticText);
        EXPECT_TRUE(L.State.readOnly);
        EXPECT_EQ(L.State.selected, I == 2);
        EXPECT_EQ(Client->indexOfChild(L.Interface), (I + 7) % 8);
        EXPECT_EQ(L.Interface->parent(), Client);
        if (!L.Rect.isEmpty()) {
            EXPECT_EQ(Client->childAt(L.Rect.center().x(), L.Rect.center().y()), L.Interface);
        }
    }
    EXPECT_EQ(Labels[2].Description, QStringLiteral("bold italic underline"));
    EXPECT_EQ(Labels[0].Description, QString());
}

TEST_F(QtFormsTest, WithoutAPadTheTimerOnlyLooksForOneNowAndThen) {
    Start(WorkedExample, false);
    ASSERT_TRUE(Backend->Joystick.Captured());
    EXPECT_EQ(Backend->Joystick.PollInterval(), 500);
    PlugPad();
    ASSERT_TRUE(WaitFor([&] { return Backend->Joystick.PollInterval() == 30; }))
        << "the pad plugged in was not taken";
    Stick(32767, 0);
    EXPECT_TRUE(WaitFor([&] { return Captions() == Root0; }));
}

TEST_F(QtFormsTest, TheLabelsArePaintedWithGlyphs) {
    Start(WorkedExample);
    Stick(32767, 0);
    ASSERT_TRUE(WaitFor([&] { return Captions() == Root0; }));
    QWidget* Window = Backend->Windows.Widget(FormMain->Handle());
    ASSERT_NE(Window, nullptr);
    const QImage Image = Window->grab().toImage();
    const TSize Client = Backend->Windows.ClientSize(FormMain->Handle());
    const int MenuHeight = Window->height() - Client.Height;
    // Dark pixels inside Label0's box ("か行"), none in the empty middle.
    const auto DarkPixels = [&](const TRect& R) {
        int N = 0;
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            for (int X = R.Left; X < R.Right; ++X)
                if (qGray(Image.pixel(X, Y + MenuHeight)) < 100) ++N;
        return N;
    };
    EXPECT_GT(DarkPixels(Label(0)->BoundsRect()), 40);
    EXPECT_EQ(DarkPixels(Bounds(150, 150, 40, 40)), 0);
}

QAction* FindAction(QWidget* Window, const QString& Text) {
    for (QMenuBar* Bar : Window->findChildren<QMenuBar*>())
        for (QAction* Top : Bar->actions())
            if (Top->menu())
                for (QAction* A : Top->menu()->actions())
                    if (A->text() == Text) return A;
    return nullptr;
}

TEST_F(QtFormsTest, TheMenuShowsOneAboutWindowThatReappearsWhereItWas) {
    Start(WorkedExample);
    QWidget* Main = Backend->Windows.Widget(FormMain->Handle());
    QAction* About = FindAction(Main, QStringLiteral("パージョン情報"));
    ASSERT_NE(About, nullptr);
    QMenuBar* Bar = Main->findChild<QMenuBar*>();
    ASSERT_EQ(Bar->actions().size(), 1);
    EXPECT_EQ(Bar->actions()[0]->text(), QStringLiteral("バージョン情報"));

    About->trigger();
    const THandle AboutHandle = FormAbout->Handle();
    QWidget* AboutWindow = Backend->Windows.Widget(AboutHandle);
    ASSERT_TRUE(WaitFor([&] { return AboutWindow->isVisible(); }));
    EXPECT_EQ(AboutWindow->windowTitle(), QStringLiteral("About"));
    const TSize Screen = Backend->Windows.ScreenSize();
    EXPECT_EQ(Backend->Windows.WindowBounds(AboutHandle),
              Bounds((Screen.Width - 311) / 2, (Screen.Height - 176) / 2, 311, 176));

    About->trigger();  // again: the same window
    int AboutWindows = 0;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible() && W->windowTitle() == QStringLiteral("About")) ++AboutWindows;
    EXPECT_EQ(AboutWindows, 1);

    // Moved, closed, picked again: where it was, not centred again.
    AboutWindow->move(10, 20);
    AboutWindow->close();
    ASSERT_TRUE(WaitFor([&] { return !AboutWindow->isVisible(); }));
    EXPECT_TRUE(Main->isVisible());
    About->trigger();
    ASSERT_TRUE(WaitFor([&] { return AboutWindow->isVisible(); }));
    EXPECT_EQ(Backend->Windows.WindowBounds(AboutHandle), Bounds(10, 20, 311, 176));
}

TEST_F(QtFormsTest, AMissingKeyTableIsReportedThenTheWindowStaysInert) {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // The box is modal: a timer finds it and closes it, as a user would.
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Title = Box->windowTitle();
            Text = Box->text();
            Icon = Box->icon();
            Box->accept();
        }
    });
    Closer.start(20);
    Start(nullptr);
    Closer.stop();

    EXPECT_EQ(Title, QStringLiteral("Kivrel"));
    EXPECT_EQ(Text, QStringLiteral("ファイル .\\data\\KeyTable2.ini は開けません."));
    EXPECT_EQ(Icon, QMessageBox::Critical);
    EXPECT_EQ(FormMain->KeyTable, nullptr);
    EXPECT_TRUE(Backend->Windows.Widget(FormMain->Handle())->isVisible());

    // No capture: nothing reads the pad, and the labels keep the names.
    EXPECT_FALSE(Backend->Joystick.Captured());
    Stick(32767, 0);
    Pad->Button(0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Backend->Joystick.Polls(), 0u);
    EXPECT_EQ(Captions(), DirectionNames);
    EXPECT_TRUE(Keys.Events.empty());
}

TEST_F(QtFormsTest, TheStickKeepsWorkingWhileAnErrorBoxIsOpen) {
    // Up sends a key code no keyboard has: the commit fails with the range
    // error, shown in a box whose own loop must go on delivering the pad.
    Start("<root0><入力>\n"
          "<入力0><識別子>悪い</識別子><send_key><key_1>300</key_1></send_key></入力0>\n"
          "<入力2><識別子>良い</識別子></入力2>\n"
          "</入力></root0>\n");
    Stick(0, -32768);
    ASSERT_TRUE(WaitFor([&] { return EmphasisedLabels() == std::vector<int>{0}; }));

    QString Text;
    bool MovedWhileOpen = false, Closed = false;
    QElapsedTimer Open;
    QTimer Box;
    QObject::connect(&Box, &QTimer::timeout, [&] {
        auto* B = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (B == nullptr) return;
        if (Text.isEmpty()) {
            Text = B->text();
            Open.start();
            Stick(32767, 0);  // right, while the box is open
            return;
        }
        MovedWhileOpen = EmphasisedLabels() == std::vector<int>{2};
        if (MovedWhileOpen || Open.elapsed() > 3000) {  // the deadline closes it too
            Closed = true;
            B->accept();
        }
    });
    Box.start(20);
    Pad->Button(0, true);
    ASSERT_TRUE(WaitFor([&] { return Closed; }));
    EXPECT_TRUE(MovedWhileOpen) << "no joystick message while the box was open";
    Box.stop();
    Pad->Button(0, false);
    EXPECT_EQ(Text, QStringLiteral("範囲チェックエラー."));
    EXPECT_EQ(Captions()[0], "悪い");  // the failed commit stayed on the root
}

// The file reading of the window's start-up, without the windows.
class PosixFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("kivrel-qt-files-" + std::to_string(getpid()));
        fs::create_directories(Dir / "data");
        std::ofstream(Dir / "data" / "t.ini", std::ios::binary) << std::string("a\r\nb\0c", 6);
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Path(const char* Name) const { return (Dir / "data").string() + "\\" + Name; }
    fs::path Dir;
    TPosixFileReader Files;
};

TEST_F(PosixFiles, ReadsBytesAsTheyAreWithBackslashPathsUpToTheFirstNul) {
    EXPECT_EQ(Files.ReadFileDenyWrite(Path("t.ini")), std::string("a\r\nb\0", 5));
    // A sparse file of 2 GB whose text ends at its first NUL: that much is read.
    {
        std::ofstream(Dir / "data" / "sparse.ini", std::ios::binary) << "<root0></root0>";
    }
    fs::resize_file(Dir / "data" / "sparse.ini", std::uintmax_t{2} << 30);
    EXPECT_EQ(Files.ReadFileDenyWrite(Path("sparse.ini")), std::string("<root0></root0>\0", 16));
}

TEST_F(PosixFiles, MissingDirectoryOrWriteLockedFilesCannotBeOpened) {
    const auto ExpectOpenError = [&](const std::string& P) {
        try {
            Files.ReadFileDenyWrite(P);
            ADD_FAILURE() << P << " was read";
        } catch (const EFOpenError& E) {
            EXPECT_EQ(E.Message(), FormatMessage(FOpenErrorFormat, P));
        }
    };
    ExpectOpenError(Path("missing.ini"));
    ExpectOpenError((Dir / "data").string());

    // A FIFO with no writer: refused at once, not waited on. Were the read
    // to wait, a writer set free by the test ends it.
    const fs::path Fifo = Dir / "data" / "fifo.ini";
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    auto Read = std::async(std::launch::async, [&] { ExpectOpenError(Path("fifo.ini")); });
    if (Read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read of a FIFO waits for a writer";
        const int W = open(Fifo.c_str(), O_WRONLY);
        close(W);
    }
    Read.get();

    // Another program writing the file (holding a write lock on it).
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Writer = fork();
    if (Writer == 0) {
        const int Fd = open((Dir / "data" / "t.ini").c_str(), O_RDWR);
        struct flock L {};
        L.l_type = F_WRLCK;
        L.l_whence = SEEK_SET;
        fcntl(Fd, F_SETLKW, &L);
        [[maybe_unused]] ssize_t N = write(Ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char C;
    ASSERT_EQ(read(Ready[0], &C, 1), 1);
    ExpectOpenError(Path("t.ini"));
    kill(Writer, SIGKILL);
    waitpid(Writer, nullptr, 0);
    close(Ready[0]);
    close(Ready[1]);
    EXPECT_NO_THROW(Files.ReadFileDenyWrite(Path("t.ini")));
}

TEST(QtBackendBoxes, ClosingABoxNoWindowOwnsLeavesTheLoopRunning) {
    // No Kivrel window to own the box (as before the main window shows, or
    // with another program active): Qt's own windows then are the box alone.
    TRecordingKeyboard Keys;
    TQtBackend Backend(&Keys);
    const auto OpenBox = [] {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    QWidget* Owner = nullptr;
    TSteps Steps;
    Steps.Then("the loop running", [] { return true; },
               [&] {
                   QTimer::singleShot(0, [&] { Backend.Windows.ShowErrorBox("Kivrel", Sj("範囲")); });
               });
    Steps.Then("the box shown", [&] { return OpenBox() != nullptr; }, [&] {
        Owner = OpenBox()->parentWidget();
        OpenBox()->button(QMessageBox::Ok)->click();
    });
    Steps.Then("the box closed", [&] { return OpenBox() == nullptr; });
    Steps.Then("the loop still running", [] { return true; });
    Steps.Then("and still", [] { return true; });
    bool EndedByTest = false;
    Steps.Start([&] {
        EndedByTest = true;
        Backend.Windows.QuitMessageLoop();
    });
    Backend.Windows.RunMessageLoop();
    EXPECT_TRUE(EndedByTest) << "the loop ended by itself before: " << Steps.Stuck();
    EXPECT_TRUE(Steps.Done()) << "stuck at: " << Steps.Stuck();
    EXPECT_EQ(Owner, nullptr);
}

TEST(QtBackendKeyboard, WithoutXAndUinputTheProblemIsNamed) {
    if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is usable here";
    const QByteArray Display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    TQtBackend Backend;
    if (!Display.isEmpty()) qputenv("DISPLAY", Display);
    EXPECT_FALSE(Backend.HasKeyboard());
    const std::string Problem = Cp932ToUtf8(Backend.KeyboardProblem());
    EXPECT_NE(Problem.find("/dev/uinput"), std::string::npos) << Problem;
    EXPECT_NE(Problem.find("X"), std::string::npos) << Problem;
    // The table still loads (built-in layout); the keys go nowhere.
    EXPECT_EQ(Backend.Keyboard().VkKeyScanA('a'), 0x41);
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    return kivrel::test::RunQtTests(argc, argv, kivrel::test::TQtPlatform::Offscreen);
}
