// SIGINT, SIGTERM and SIGHUP turned into a Qt signal on the GUI thread:
// the handler only writes the signal number into a pipe, and a socket
// notifier reads it from the event loop.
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
