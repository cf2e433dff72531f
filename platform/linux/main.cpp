// Kivrel on a Linux desktop: the Qt backend and the portable start-up.
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Kivrel.h"
#include "platform/linux/PosixSettingsStore.h"
#include "platform/linux/QtBackend.h"
#include "platform/linux/SignalPipe.h"

namespace {

// --help and --version need no display: they are answered before Qt starts.
kivrel::TUsagePlaces UsagePlaces() {
    kivrel::TUsagePlaces P;
    P.Program = "kivrel";
    std::vector<char> Dir(4096);
    P.KeyTable = (::getcwd(Dir.data(), Dir.size()) != nullptr ? std::string(Dir.data()) : ".") +
                 "/data/KeyTable2.ini";
    P.Settings = kivrel::TPosixSettingsStore().Path();
    P.ToolkitNote = "  -platform, -display, ...  Qt's own options";
    return P;
}

}  // namespace

int main(int argc, char** argv) {
    const kivrel::TCommandLine Line =
        kivrel::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                 false);
    switch (Line.Command) {
    case kivrel::TCommand::Help: std::fputs(kivrel::UsageText(UsagePlaces()).c_str(), stdout); break;
    case kivrel::TCommand::Version: std::fputs(kivrel::VersionText().c_str(), stdout); break;
    case kivrel::TCommand::Unknown:
        std::fputs(kivrel::UnknownOptionText(Line, UsagePlaces()).c_str(), stderr);
        break;
    case kivrel::TCommand::Run: break;
    }
    if (Line.Command != kivrel::TCommand::Run)
        return std::fflush(stdout) == 0 ? kivrel::CommandExitCode(Line.Command) : 1;

    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fputs("kivrel: no desktop to show a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                   "is set)\n",
                   stderr);
        return 1;
    }
    // Qt takes its own options (-platform, -display); Kivrel reads none.
    QApplication App(argc, argv);
    // Ending by a signal goes the normal way out: the loop ends, the forms
    // are destroyed, every key Kivrel holds is let go and the keymap is
    // given back. Caught before the backend binds a key: one that comes
    // meanwhile waits in the pipe for the loop.
    kivrel::TSignalPipe Signals;
    kivrel::TQtBackend Backend;
    QObject::connect(&Signals, &kivrel::TSignalPipe::Signalled, &Backend, [&Backend](int) {
        Backend.ReleaseKeys();
        Backend.Windows.QuitMessageLoop();
    });

    if (!Backend.HasKeyboard()) Backend.Windows.ShowErrorBox("Kivrel", Backend.KeyboardProblem());
    const int Code = kivrel::RunKivrel(Backend.Parts());
    Backend.ReleaseKeys();
    return Code;
}
