// The Linux backend's watch of the active window (X11Foreground) on an X
// display, with and without a window manager (with_wm.sh): told by X, never
// asked on a timer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/linux/QtTestMain.h"
#include "tests/linux/QtWait.h"
#include "tests/linux/TestBackend.h"
#include "tests/linux/XSession.h"
#include "tests/support/RecordingKeyboard.h"

extern char** environ;

namespace kivrel {
namespace {

using test::WaitFor;

class TNoSink : public TNativeWindowSink {
public:
    void HandleMessage(THandle, TMessage&) override {}
    void Paint(TCanvas&) override {}
    void MenuCommand(uint32_t) override {}
    void CloseRequested() override {}
    std::vector<TAccessibleLabel> AccessibleLabels() override { return {}; }
};

class ForegroundWatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X.Ok()) GTEST_SKIP() << "cannot open the X display";
        Backend = std::make_unique<test::TTestBackend>(Keys);
        ASSERT_NE(Backend->Desktop, nullptr);
        TWindowSpec Spec;
        Spec.Caption = "Kivrel";
        Spec.Bounds = TRect{0, 0, 200, 200};
        Spec.MainWindow = true;
        Window = Backend->Windows.CreateNativeWindow(Spec, Sink);
        Backend->Windows.ShowWindow(Window, TShowState::Normal);
        Own = Backend->Windows.Widget(Window)->winId();
    }
    void TearDown() override {
        for (const pid_t P : Programs) {
            kill(P, SIGTERM);
            waitpid(P, nullptr, 0);
        }
        if (Backend) {
            Backend->Foreground.WatchForeground({});
            Backend->Windows.DestroyNativeWindow(Window);
        }
    }
    // Another program's window, titled Title; 0 if it never shows.
    uint64_t OtherWindow(const std::string& Title) {
        std::vector<std::string> Args{"xterm", "-T", Title, "-e", "sleep", "600"};
        std::vector<char*> Argv;
        for (auto& A : Args) Argv.push_back(A.data());
        Argv.push_back(nullptr);
        pid_t Pid = -1;
        if (posix_spawnp(&Pid, "xterm", nullptr, nullptr, Argv.data(), environ) != 0) return 0;
        Programs.push_back(Pid);
        uint64_t W = 0;
        WaitFor([&] { return (W = X.FindWindow(Title)) != 0; });
        return W;
    }
    // Nothing asked of X for a second, once what the last change set off
    // (the window manager's own moves, arriving late on a loaded machine)
    // has died down: X not asked for half a second, within a deadline. A
    // watch that asks on a timer never gets quiet and fails below.
    void ExpectNoQueriesForASecond() {
        QElapsedTimer Deadline, Quiet;
        Deadline.start();
        Quiet.start();
        for (uint64_t Last = Backend->Desktop->Queries; Quiet.elapsed() < 500 && Deadline.elapsed() < 5000;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (Backend->Desktop->Queries != Last) {
                Last = Backend->Desktop->Queries;
                Quiet.restart();
            }
        }
        const uint64_t Queries = Backend->Desktop->Queries;
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(Backend->Desktop->Queries, Queries) << "X was asked while nothing changed";
    }

    test::TXSession X;
    TRecordingKeyboard Keys;
    TNoSink Sink;
    std::unique_ptr<test::TTestBackend> Backend;
    THandle Window = 0;
    uint64_t Own = 0;
    std::vector<pid_t> Programs;
};

TEST_F(ForegroundWatch, EachOtherWindowMadeActiveIsToldOnceAndKivrelsOwnNever) {
    const std::string Tag = std::to_string(getpid());
    const uint64_t First = OtherWindow("kivrel-watch-a-" + Tag);
    const uint64_t Second = OtherWindow("kivrel-watch-b-" + Tag);
    ASSERT_NE(First, 0u);
    ASSERT_NE(Second, 0u);

    std::vector<uint64_t> Told;
    Backend->Foreground.WatchForeground([&](THandle W) { Told.push_back(W); });
    X.Activate(First);
    ASSERT_TRUE(WaitFor([&] { return !Told.empty() && Told.back() == First; }))
        << "the first window's activation was not told";
    ExpectNoQueriesForASecond();

    X.Activate(Second);
    ASSERT_TRUE(WaitFor([&] { return Told.back() == Second; }));
    X.Activate(Own);
    ASSERT_TRUE(WaitFor([&] { return X.ActiveWindow() == Own; }));
    X.Activate(First);
    ASSERT_TRUE(WaitFor([&] { return Told.back() == First; }));
    for (const uint64_t W : Told) EXPECT_NE(W, Own) << "Kivrel's own window was told";
    ExpectNoQueriesForASecond();

    // Button 2's way: the backend activates the window itself.
    ASSERT_TRUE(Backend->Foreground.SetForegroundWindow(Second));
    ASSERT_TRUE(WaitFor([&] { return Told.back() == Second; }));

    // Stopped: nothing told, nothing asked.
    Backend->Foreground.WatchForeground({});
    const size_t Count = Told.size();
    const uint64_t Queries = Backend->Desktop->Queries;
    X.Activate(First);
    ASSERT_TRUE(WaitFor([&] { return X.ActiveWindow() == First; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Told.size(), Count);
    EXPECT_EQ(Backend->Desktop->Queries, Queries);
}

// Kivrel's own window by its handle (the window system's, not an X
// window): brought back by the window system. Qt activates a window
// through the window manager; without one the focus stays where it is.
TEST_F(ForegroundWatch, KivrelsOwnWindowIsBroughtBackByItsHandle) {
    if (!X.HasWindowManager()) GTEST_SKIP() << "needs a window manager";
    const uint64_t Other = OtherWindow("kivrel-watch-own-" + std::to_string(getpid()));
    ASSERT_NE(Other, 0u);
    X.Activate(Other);
    ASSERT_TRUE(WaitFor([&] { return X.ActiveWindow() == Other; }));
    ASSERT_TRUE(Backend->Windows.IsOwnWindow(Window));
    EXPECT_FALSE(Backend->Windows.IsOwnWindow(Window + 1000));
    EXPECT_TRUE(Backend->Foreground.SetForegroundWindow(Window));
    EXPECT_TRUE(WaitFor([&] { return X.ActiveWindow() == Own; })) << "Kivrel's window not active";
}

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    return kivrel::test::RunQtTests(argc, argv, kivrel::test::TQtPlatform::X);
}
