#include "platform/qt/JoystickClock.h"

#include <QSocketNotifier>
#include <QTimer>

namespace kivrel {

TQtJoystickClock::TQtJoystickClock() : FTimer(new QTimer(this)) {
    // The capture's period is a promise to the user: a coarse timer would
    // stretch it by up to 5 %.
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] {
        if (FWake) FWake();
    });
}

TQtJoystickClock::~TQtJoystickClock() { Stop(); }

void TQtJoystickClock::OnWake(std::function<void()> Wake) { FWake = std::move(Wake); }

void TQtJoystickClock::Every(int PeriodMs) {
    DropNotifier();
    // Restarted only when it must: a period that stays keeps its beat
    // while the driver reschedules from within each timeout.
    if (FTimer->interval() != PeriodMs) FTimer->setInterval(PeriodMs);
    if (!FTimer->isActive()) FTimer->start();
}

void TQtJoystickClock::WhenReadable(int Fd) {
    FTimer->stop();
    if (FNotifier != nullptr && FNotifier->socket() != Fd) DropNotifier();
    if (FNotifier == nullptr) {
        FNotifier = new QSocketNotifier(Fd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] {
            // Once: the node stays readable until the reading drains it,
            // and the reading asks for the next wake itself.
            FNotifier->setEnabled(false);
            if (FWake) FWake();
        });
    }
    FNotifier->setEnabled(true);
}

void TQtJoystickClock::Stop() {
    FTimer->stop();
    // Now, not later: the node it watches is closed next. Never called
    // from within the notifier's own signal (a reading asks for Every or
    // WhenReadable).
    delete FNotifier;
    FNotifier = nullptr;
}

// Maybe from within the notifier's own signal (the reading it woke asks
// for the timer): off now, gone once the signal has returned.
void TQtJoystickClock::DropNotifier() {
    if (FNotifier == nullptr) return;
    FNotifier->setEnabled(false);
    FNotifier->deleteLater();
    FNotifier = nullptr;
}

}  // namespace kivrel
