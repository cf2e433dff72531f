/*
 * Carries signals out of the asynchronous handler into the event loop through a non-blocking pipe.
 * The write end is published before the handlers are installed and unset only after the default
 * actions are back; if no pipe can be made, no handler is installed.
 */
#include "platform/linux/SignalPipe.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kivrel {

namespace {

// The handler's end of the pipe: a handler has no object to ask.
int GWriteFd = -1;
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int Signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int Saved = errno;
    const unsigned char B = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t N = write(GWriteFd, &B, 1);
    errno = Saved;
}

}  // namespace

TSignalPipe::TSignalPipe(QObject* Parent) : QObject(Parent) {
    int Pipe[2] = {-1, -1};
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FRead.Reset(Pipe[0]);
    FWrite.Reset(Pipe[1]);
    GWriteFd = FWrite.Get();
    FNotifier = new QSocketNotifier(FRead.Get(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalPipe::ReadPipe);
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int S : Signals) sigaction(S, &Action, nullptr);
}

TSignalPipe::~TSignalPipe() {
    for (const int S : Signals) signal(S, SIG_DFL);
    delete FNotifier;
    GWriteFd = -1;
}

void TSignalPipe::ReadPipe() {
    // One wake-up may stand for several bytes; the emptied non-blocking pipe ends the loop.
    unsigned char B = 0;
    while (read(FRead.Get(), &B, 1) == 1) emit Signalled(B);
}

}  // namespace kivrel
