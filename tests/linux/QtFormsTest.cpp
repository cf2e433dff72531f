// The two windows on the Qt backend, on Qt's offscreen platform, driven by
// SDL's virtual joystick through the backend's own polling.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>

#include "base/SysUtils.h"
#include "platform/linux/LinuxBackend.h"
#include "platform/qt/Cp932.h"
#include "platform/qt/PosixSettingsStore.h"
#include "tests/linux/QtReader.h"
#include "tests/linux/QtTestMain.h"
#include "tests/linux/QtWait.h"
#include "tests/linux/TestBackend.h"
#include "tests/linux/VirtualPad.h"
#include "tests/support/RecordingKeyboard.h"
#include "tests/support/TestText.h"
#include "ui/AboutForm.h"
#include "ui/forms/Forms.h"
#include "ui/MainForm.h"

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
        StartWith(KeyTable ? std::optional<std::string>(Sj(KeyTable)) : std::nullopt, WithPad);
    }
    // The same with the file's bytes as they are.
    void StartWith(const std::optional<std::string>& KeyTable, bool WithPad = true) {
        Dir = fs::temp_directory_path() / ("kivrel-qt-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "data");
        if (KeyTable) std::ofstream(Dir / "data" / "KeyTable2.ini", std::ios::binary) << *KeyTable;
        Previous = fs::current_path();
        fs::current_path(Dir);

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        if (WithPad) PlugPad();
        // The user's settings of this test, not of whoever runs it.
        setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);

        Backend = std::make_unique<test::TTestBackend>(Keys);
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
        unsetenv("XDG_CONFIG_HOME");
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
        const uint64_t Target = Pad->Reads() + 2;
        return WaitFor([&] { return Pad->Reads() >= Target; });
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
    std::unique_ptr<test::TTestBackend> Backend;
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

// What a reader that keeps what it read is told: the names announced
// (the blank ones left out).
std::vector<std::string> Announced;
// Paints the window and its client area now.
void PaintNow(QWidget* Window) {
    for (QWidget* W : Window->findChildren<QWidget*>()) W->repaint();
    QCoreApplication::processEvents();
}
void RecordAnnouncement(QAccessibleEvent* Event) {
    if (Event->type() != QAccessible::NameChanged || Event->accessibleInterface() == nullptr)
        return;
    const QString Name = Event->accessibleInterface()->text(QAccessible::Name);
    if (!Name.trimmed().isEmpty()) Announced.push_back(Name.toStdString());
}

// A screen reader that comes after the window was painted without one is
// told of every label at the next paint, and then of each change.
TEST_F(QtFormsTest, AReaderThatComesLaterIsToldOfEveryLabel) {
    ASSERT_FALSE(QAccessible::isActive()) << "a reader is there from the start";
    Start(WorkedExample);
    QWidget* Window = Backend->Windows.Widget(FormMain->Handle());
    ASSERT_TRUE(WaitFor([&] { return Window->windowHandle() && Window->windowHandle()->isExposed(); }));
    PaintNow(Window);  // painted with no one listening

    // A reader comes: the session's accessibility switched on, as a screen
    // reader does when it starts; Qt follows the switch.
    Announced.clear();
    const auto Previous = QAccessible::installUpdateHandler(RecordAnnouncement);
    if (std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                    "org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                    "string:IsEnabled variant:boolean:true >/dev/null 2>&1") != 0 ||
        !WaitFor([] { return QAccessible::isActive(); }, 5000)) {
        QAccessible::installUpdateHandler(Previous);
        GTEST_SKIP() << "no accessibility bus to switch on (linux_qt_forms_x11 runs it on X in "
                        "a D-Bus session)";
    }
    PaintNow(Window);
    const std::vector<std::string> First = Announced;
    Stick(32767, 0);
    const bool Moved = WaitFor([&] { return Captions() == Root0; });
    PaintNow(Window);
    const std::vector<std::string> Changes(Announced.begin() + First.size(), Announced.end());
    QAccessible::installUpdateHandler(Previous);

    // In drawing order: Label1 ... Label7, Label0.
    EXPECT_EQ(First, (std::vector<std::string>{"右上", "右", "右下", "下", "左下", "左", "左上", "上"}))
        << "the labels of the first paint with a reader";
    ASSERT_TRUE(Moved);
    // The labels that changed from the direction names, in drawing order.
    EXPECT_EQ(Changes, (std::vector<std::string>{"改行", "後退", "英字", "か行"}));
}

TEST_F(QtFormsTest, WithoutAPadTheTimerOnlyLooksForOneNowAndThen) {
    Start(WorkedExample, false);
    ASSERT_TRUE(Backend->Clock.Running());
    EXPECT_EQ(Backend->Clock.Period(), 500);
    PlugPad();
    ASSERT_TRUE(WaitFor([&] { return Backend->Clock.Period() == 30; }))
        << "the pad plugged in was not taken";
    Stick(32767, 0);
    EXPECT_TRUE(WaitFor([&] { return Captions() == Root0; }));
}

TEST_F(QtFormsTest, TheNoPadNoticeComesGoesAndComesBackWithTheVirtualPad) {
    Start(WorkedExample, false);
    QWidget* Window = Backend->Windows.Widget(FormMain->Handle());
    const std::string Notice = "ジョイスティックが見つかりません";
    const auto Read = [&] {
        const std::vector<test::TReadLabel> Labels = test::ReadLabels(Window);
        return Labels.size() == 9 && Labels.back().Caption == Notice ? 1
               : Labels.size() == 8                                   ? 0
                                                                      : -1;
    };
    // Pixels of the notice's place that are not the window's colour.
    const int MenuHeight = Window->height() - Backend->Windows.ClientSize(FormMain->Handle()).Height;
    TRect Box;
    const auto Inked = [&] {
        const QImage Image = Window->grab().toImage();
        const QRgb Background = Image.pixel(2, MenuHeight + 2);
        int N = 0;
        for (int Y = Box.Top; Y < Box.Bottom; ++Y)
            for (int X = Box.Left; X < Box.Right; ++X) N += Image.pixel(X, Y + MenuHeight) != Background;
        return N;
    };
    ASSERT_TRUE(WaitFor([&] { return Read() == 1; })) << "no notice read without a pad";
    Box = FormMain->AccessibleLabels().back().Bounds;
    for (const TLabel* L : FormMain->Labels()) {
        const TRect B = L->BoundsRect();
        EXPECT_TRUE(Box.Right <= B.Left || B.Right <= Box.Left || Box.Bottom <= B.Top ||
                    B.Bottom <= Box.Top)
            << "over " << L->Name();
    }
    EXPECT_GT(Inked(), 40) << "the notice is not drawn";
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Kivrel"));

    PlugPad();
    EXPECT_TRUE(WaitFor([&] { return Read() == 0 && Inked() == 0; })) << "the notice stayed";
    Pad.reset();  // unplugged
    EXPECT_TRUE(WaitFor([&] { return Read() == 1 && Inked() > 40; })) << "the notice did not come back";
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

// Run at 100 % and, by ctest, again with QT_SCALE_FACTOR=2.
TEST_F(QtFormsTest, ALongCaptionLeavesItsNeighbourWholeAndReadable) {
    Start("<root0><入力>\n"
          "<入力1><識別子>か行</識別子></入力1>\n"
          "<入力7><識別子>Enter and go to the editing menu</識別子><link>root0</link></入力7>\n"
          "</入力></root0>\n");
    Stick(32767, 0);
    ASSERT_TRUE(WaitFor([&] { return Captions()[1] == "か行"; }));
    QWidget* Window = Backend->Windows.Widget(FormMain->Handle());
    const qreal Scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    EXPECT_EQ(Window->devicePixelRatioF(), Scale);
    QCoreApplication::processEvents();

    // As a screen reader reads them: whole captions, boxes apart, up-left
    // inside the client area.
    const auto Labels = Read();
    EXPECT_EQ(Labels[7].Caption, "Enter and go to the editing menu");
    EXPECT_EQ(Labels[1].Caption, "か行");
    const QRect Left = Labels[7].Rect, Right = Labels[1].Rect;
    const QRect Client = test::AccessibleClient(Window)->rect();
    EXPECT_FALSE(Left.intersects(Right)) << "up-left covers up-right";
    EXPECT_TRUE(Client.contains(Left)) << "up-left leaves the client area";
    EXPECT_EQ(Right.size(), QSize(Label(1)->Width(), Label(1)->Height())) << "up-right is drawn as ever";

    // As drawn: up-right's box shows what it shows beside a short up-left,
    // up-left's text stays in its room, and nothing is drawn right of
    // up-right on their rows.
    const QPoint Origin = Window->mapToGlobal(QPoint(0, 0));
    const auto Grab = [&] { return Window->grab().toImage(); };
    const auto Pixels = [&](const QImage& Image, const QRect& Screen) {
        const QRect R((Screen.topLeft() - Origin) * Scale, Screen.size() * Scale);
        return Image.copy(R);
    };
    const auto Dark = [](const QImage& Image) {
        int N = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (qGray(Image.pixel(X, Y)) < 100) ++N;
        return N;
    };
    const QImage Long = Grab();
    const QRect Row(Client.left(), Left.top(), Client.width(), Left.height());
    const QRect Room(Left.left(), Row.top(), Right.left() - Left.left(), Row.height());
    const QRect Beyond(Right.right() + 1, Row.top(), Client.right() - Right.right(), Row.height());
    EXPECT_GT(Dark(Pixels(Long, Left)), 200 * Scale * Scale) << "up-left is not drawn readably";
    EXPECT_EQ(Dark(Pixels(Long, Room)), Dark(Pixels(Long, Left))) << "up-left drawn outside its box";
    EXPECT_EQ(Dark(Pixels(Long, Beyond)), 0) << "drawn beyond up-right";
    FormMain->Label7->SetCaption("x");
    QCoreApplication::processEvents();
    const QImage Short = Grab();
    EXPECT_GT(Dark(Pixels(Short, Right)), 40 * Scale * Scale);
    EXPECT_EQ(Pixels(Long, Right), Pixels(Short, Right)) << "up-right is not drawn whole";
    Long.save(QString::fromStdString((fs::temp_directory_path() / "kivrel-long-caption-").string()) +
              QString::number(Scale) + QStringLiteral(".png"));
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
    ASSERT_EQ(Bar->actions().size(), 2);
    EXPECT_EQ(Bar->actions()[0]->text(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(Bar->actions()[1]->text(), QStringLiteral("表示"));
    QAction* Front = FindAction(Main, QStringLiteral("常に手前に表示"));
    ASSERT_NE(Front, nullptr);
    EXPECT_TRUE(Front->isCheckable());
    EXPECT_FALSE(Front->isChecked());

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

// The start-up box of a table file, as a screen reader reads it and as
// it stands, closed by its OK as a user would (a timer finds it: it is
// modal).
struct TStartBox {
    QString Title, Text;
    std::vector<std::string> Read;  // through accessibility
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// The box that Start shows, read and closed by its OK.
TStartBox BoxOf(const std::function<void()>& Start) {
    TStartBox Seen;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Seen = {Box->windowTitle(), Box->text(), test::ReadStaticTexts(Box), Box->icon()};
            Box->button(QMessageBox::Ok)->click();
        }
    });
    Closer.start(20);
    Start();
    return Seen;
}

TEST_F(QtFormsTest, AMissingKeyTableIsReportedThenTheWindowStaysInert) {
    const TStartBox Seen = BoxOf([&] { Start(nullptr); });

    const QString Text = QStringLiteral("ファイル .\\data\\KeyTable2.ini は開けません.\nTried: ") +
                         QString::fromStdString((Dir / "data" / "KeyTable2.ini").string());
    EXPECT_EQ(Seen.Title, QStringLiteral("Kivrel"));
    EXPECT_EQ(Seen.Text, Text);
    EXPECT_EQ(Seen.Read, std::vector<std::string>{Text.toStdString()});
    const QMessageBox::Icon Icon = Seen.Icon;
    EXPECT_EQ(Icon, QMessageBox::Critical);
    EXPECT_EQ(FormMain->KeyTable, nullptr);
    EXPECT_TRUE(Backend->Windows.Widget(FormMain->Handle())->isVisible());

    // No capture: nothing reads the pad, and the labels keep the names.
    EXPECT_FALSE(Backend->Clock.Running());
    Stick(32767, 0);
    Pad->Button(0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Pad->Reads(), 0u);
    EXPECT_EQ(Captions(), DirectionNames);
    EXPECT_TRUE(Keys.Events.empty());
}

TEST_F(QtFormsTest, TheStartUpBoxSaysWhereAndWhyToAScreenReader) {
    const std::string Way =
        "Save it as Shift-JIS, or build it from a source with kivrel-check --build.";
    std::ifstream Shipped(KIVREL_SHIPPED_TABLE, std::ios::binary);
    const std::string Table((std::istreambuf_iterator<char>(Shipped)), {});
    const struct {
        const char* Why;
        std::string Bytes;
        std::vector<std::string> Lines;  // after the first, the full path as "PATH"
    } Cases[] = {
        {"the shipped table saved as UTF-8", Cp932ToUtf8(Table),
         {"PATH: not a key table.",
          "The file is UTF-8, not Shift-JIS (code page 932), the only encoding of a key table.",
          Way}},
        {"a link past the roots",
         Sj("<root0><入力>\r\n<入力0><link>root5</link></入力0></入力></root0><root1></root1>"),
         {"範囲チェックエラー.", "PATH, line 2, column 6 (in <link>):",
          "<link>root5</link>: the table has roots 0-1"}},
        {"a character no key types",
         Sj("<root0><入力><入力0><send_key><key_1>ｱ</key_1></send_key></入力0></入力></root0>"),
         {"範囲チェックエラー.", "PATH, line 1, column 27 (in <key_1>):",
          "<key_1>ｱ</key_1>: the keyboard layout has no key that types \"ｱ\" (0xB1)"}},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<root0><入力></入力></root0>",
         {"PATH: not a key table.",
          "The file is UTF-8 with a byte order mark, not Shift-JIS (code page 932), the only "
          "encoding of a key table.",
          Way}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        const TStartBox Seen = BoxOf([&] { StartWith(C.Bytes); });
        const std::string Path = (Dir / "data" / "KeyTable2.ini").string();
        std::string Want;
        for (const std::string& L : C.Lines) {
            std::string Line = L;
            if (Line.starts_with("PATH")) Line.replace(0, 4, Path);
            Want += (Want.empty() ? "" : "\n") + Line;
        }
        EXPECT_EQ(Seen.Read, std::vector<std::string>{Want});
        EXPECT_EQ(Seen.Title, QStringLiteral("Kivrel"));
        EXPECT_EQ(FormMain->KeyTable, nullptr);
        TearDown();
    }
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
    EXPECT_EQ(Text, QStringLiteral("範囲チェックエラー.\n<key_1> of \"悪い\": key code 300 is above 255, "
                                   "no key has it."));
    EXPECT_EQ(Captions()[0], "悪い");  // the failed commit stayed on the root
}

// The user's settings file: made with its folders, replaced whole, never
// a danger to the user's table beside it.
TEST(PosixSettings, KeptBesideTheUsersTableWholeOrNotAtAll) {
    const fs::path Config = fs::temp_directory_path() / ("kivrel-qt-config-" + std::to_string(getpid()));
    fs::remove_all(Config);
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    TPosixSettingsStore Store;
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Store.Path(), (Config / "kivrel" / "kivrel.conf").string());
    EXPECT_EQ(Store.Load(), "");
    ASSERT_TRUE(Store.Save("StayOnTop=1\n"));
    EXPECT_EQ(Store.Load(), "StayOnTop=1\n");
    EXPECT_EQ(fs::status(Config).permissions() & fs::perms::all, fs::perms::owner_all);

    // The table of the desktop entry's folder stays as it was.
    fs::create_directories(Config / "kivrel" / "data");
    std::ofstream(Config / "kivrel" / "data" / "KeyTable2.ini", std::ios::binary) << "table";
    ASSERT_TRUE(Store.Save("StayOnTop=0\n"));
    EXPECT_EQ(Store.Load(), "StayOnTop=0\n");
    std::vector<std::string> Names;
    for (const auto& E : fs::recursive_directory_iterator(Config / "kivrel"))
        Names.push_back(fs::relative(E.path(), Config / "kivrel").string());
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{"data", "data/KeyTable2.ini", "kivrel.conf"}));

    // Not a file to read: nothing, and no harm (a FIFO does not block).
    fs::remove(Store.Path());
    ASSERT_EQ(mkfifo(Store.Path().c_str(), 0600), 0);
    EXPECT_EQ(Store.Load(), "");
    fs::remove(Store.Path());
    std::ofstream(Store.Path(), std::ios::binary) << std::string(MaxSettingsBytes + 1, '=');
    EXPECT_EQ(Store.Load(), "");
    // A folder where the file should be: the save fails, the folder stays.
    fs::remove(Store.Path());
    fs::create_directories(fs::path(Store.Path()) / "x");
    EXPECT_FALSE(Store.Save("StayOnTop=1\n"));
    EXPECT_TRUE(fs::exists(fs::path(Store.Path()) / "x"));
    EXPECT_EQ(TPosixSettingsStore("").Load(), "");
    EXPECT_FALSE(TPosixSettingsStore("").Save("x"));
    fs::remove_all(Config);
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

TEST(QtWindowsBoxes, ClosingABoxNoWindowOwnsLeavesTheLoopRunning) {
    // No Kivrel window to own the box (as before the main window shows, or
    // with another program active): Qt's own windows then are the box alone.
    TRecordingKeyboard Keys;
    test::TTestBackend Backend(Keys);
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

TEST(LinuxBackendKeyboard, WithoutXAndUinputTheProblemIsNamed) {
    if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is usable here";
    const QByteArray Display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    TLinuxBackend Backend;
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
    // KIVREL_QT_FORMS_ON_X: on the X display, where Qt has accessibility.
    return kivrel::test::RunQtTests(argc, argv,
                                    std::getenv("KIVREL_QT_FORMS_ON_X") != nullptr
                                        ? kivrel::test::TQtPlatform::X
                                        : kivrel::test::TQtPlatform::Offscreen);
}
