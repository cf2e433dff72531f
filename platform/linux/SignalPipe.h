// Every signal that ends a program by default (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM, …; not the faults, not SIGKILL) turned into a
// Qt signal on the GUI thread: the handler only writes the signal number
// into a pipe, and a socket notifier reads it from the event loop. A second
// signal, before the program has ended, ends it at once.
#pragma once

#include <QObject>

#include "platform/posix/PosixHandles.h"

class QSocketNotifier;

namespace kivrel {

class TSignalPipe : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit TSignalPipe(QObject* Parent = nullptr);
    ~TSignalPipe() override;

signals:
    void Signalled(int Signal);

private:
    void ReadPipe();
    TUniqueFd FRead, FWrite;  // the pipe's ends
    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace kivrel
