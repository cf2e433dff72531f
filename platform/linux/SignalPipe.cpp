#include "SignalPipe.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kivrel {

namespace {

int Pipe[2] = {-1, -1};
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int Signal) {
    const int Saved = errno;
    const unsigned char B = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t N = write(Pipe[1], &B, 1);
    errno = Saved;
}

}  // namespace

TSignalPipe::TSignalPipe(QObject* Parent) : QObject(Parent) {
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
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
    for (int& Fd : Pipe) {
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
}

void TSignalPipe::ReadPipe() {
    unsigned char B = 0;
    while (read(Pipe[0], &B, 1) == 1) emit Signalled(B);
}

}  // namespace kivrel
