// Kivrel on a Linux desktop: the Qt backend and the portable start-up.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/Kivrel.h"
#include "platform/linux/QtBackend.h"
#include "platform/linux/SignalPipe.h"

int main(int argc, char** argv) {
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
