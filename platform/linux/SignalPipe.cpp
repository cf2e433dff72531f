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
// Set by the first signal: a second one ends the program at once.
volatile sig_atomic_t GSignalled = 0;

// Every signal whose default is to end the program, but for the faults
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP), which stay
// the system's, and SIGKILL, which nothing catches; the real-time ones
// from SIGRTMIN to SIGRTMAX too.
constexpr int Signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                           SIGPIPE, SIGPOLL, SIGPROF,   SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT,
                           SIGPWR};

template <class TVisit>
void ForEachSignal(TVisit&& Visit) {
    for (const int S : Signals) Visit(S);
    for (int S = SIGRTMIN; S <= SIGRTMAX; ++S) Visit(S);
}

void OnSignal(int Signal) {
    if (GSignalled) {
        // The loop has not ended the program on the first (it may be held
        // up): this one ends it the system's way.
        signal(Signal, SIG_DFL);
        raise(Signal);
        return;
    }
    GSignalled = 1;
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
    // Only a signal left to its default: one ignored when Kivrel started
    // (nohup, a shell's background job) stays ignored, and one a library
    // has taken (a profiler's SIGPROF) stays its.
    ForEachSignal([&](int S) {
        struct sigaction Before {};
        if (sigaction(S, nullptr, &Before) == 0 && (Before.sa_flags & SA_SIGINFO) == 0 &&
            Before.sa_handler == SIG_DFL)
            sigaction(S, &Action, nullptr);
    });
}

TSignalPipe::~TSignalPipe() {
    ForEachSignal([](int S) {
        struct sigaction Now {};
        if (sigaction(S, nullptr, &Now) == 0 && Now.sa_handler == OnSignal) signal(S, SIG_DFL);
    });
    delete FNotifier;
    GWriteFd = -1;
}

void TSignalPipe::ReadPipe() {
    // One wake-up may stand for several bytes; the emptied non-blocking pipe ends the loop.
    unsigned char B = 0;
    while (read(FRead.Get(), &B, 1) == 1) emit Signalled(B);
}

}  // namespace kivrel
