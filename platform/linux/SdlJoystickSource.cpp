#include "platform/linux/SdlJoystickSource.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "keyboard/SysUtils.h"
#include "platform/linux/SdlJoystick.h"

namespace kivrel {

namespace {

constexpr uint32_t JOYERR_PARMS = 165;
constexpr uint32_t JOYERR_NOCANDO = 166;
constexpr uint32_t JOYERR_UNPLUGGED = 167;
// With no pad open the timer only looks for one being plugged in, at a pace
// that costs next to nothing while Kivrel waits.
constexpr int HotplugPollMs = 500;

}  // namespace

TSdlJoystickSource::TSdlJoystickSource(TJoystickDelivery& Delivery) : FDelivery(Delivery) {}

TSdlJoystickSource::~TSdlJoystickSource() {
    // The notifier goes before the node it watches.
    delete FNotifier;
}

uint32_t TSdlJoystickSource::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                           bool Changed) {
    if (JoyId != 0 || !FDelivery.AcceptsJoystick(Window)) return JOYERR_PARMS;
    if (!FJoystick) {
        try {
            FJoystick = std::make_unique<TSdlJoystick>();
        } catch (const Exception&) {
            return JOYERR_NOCANDO;
        }
    }
    ++FGeneration;
    FWindow = Window;
    const bool Opened = FJoystick->Capture(Changed);
    if (!FTimer) {
        FTimer = new QTimer(this);
        FTimer->setTimerType(Qt::PreciseTimer);
        connect(FTimer, &QTimer::timeout, this, &TSdlJoystickSource::Poll);
    }
    FPeriodMs = static_cast<int>(std::max<uint32_t>(PeriodMs, 10));
    FTimer->stop();
    Schedule(true);
    return Opened ? 0 : JOYERR_UNPLUGGED;
}

uint32_t TSdlJoystickSource::JoyReleaseCapture(uint32_t JoyId) {
    if (JoyId != 0) return JOYERR_PARMS;
    ++FGeneration;
    FWindow = 0;
    if (FTimer) FTimer->stop();
    // Before the pad's node is closed under it.
    delete FNotifier;
    FNotifier = nullptr;
    if (FJoystick) FJoystick->Release();
    ReportPad(false);
    return 0;
}

int TSdlJoystickSource::PollInterval() const noexcept {
    return FTimer != nullptr && FTimer->isActive() ? FTimer->interval() : 0;
}

bool TSdlJoystickSource::AwaitsInput() const noexcept {
    return FNotifier != nullptr && FNotifier->isEnabled();
}

void TSdlJoystickSource::Poll() {
    if (!FJoystick) return;
    ++FPolls;
    // The node first: input that comes while SDL reads is then still
    // there for the next look, and wakes it if it is the notifier.
    const bool Input = FJoystick->TakeInput();
    const std::vector<TMessage> Messages = FJoystick->Poll();
    Schedule(Input);
    // Delivered through the event queue, not from this timer call: a
    // message whose handling opens an error box must not stop the timer,
    // and the box's loop goes on delivering the next ones.
    for (const TMessage& M : Messages) {
        const uint64_t Generation = FGeneration;
        const THandle Window = FWindow;
        QMetaObject::invokeMethod(
            this,
            [this, Generation, Window, M] {
                if (Generation != FGeneration) return;  // released since
                FDelivery.DeliverJoystick(Window, M);
            },
            Qt::QueuedConnection);
    }
}

// A still pad reports nothing, so a whole period without input on its
// node means nothing changed: the next reading waits for the node. While
// the pad reports, or where no node tells, the period's timer reads it, so
// a moving stick is seen every period as the capture asks; with no pad
// open, a slow look for one.
void TSdlJoystickSource::Schedule(bool Input) {
    // After every capture and reading: a pad taken or lost is told.
    ReportPad(FJoystick->Opened());
    const int Node = FJoystick->Opened() ? FJoystick->WakeFd() : -1;
    if (FNotifier != nullptr && (Node < 0 || FNotifier->socket() != Node)) {
        // Maybe from within its own signal: off now, gone later.
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    if (Node >= 0 && !Input) {
        FTimer->stop();
        if (FNotifier == nullptr) {
            FNotifier = new QSocketNotifier(Node, QSocketNotifier::Read, this);
            connect(FNotifier, &QSocketNotifier::activated, this, [this] {
                // The first input after a still spell is read at once.
                FNotifier->setEnabled(false);
                Poll();
            });
        }
        FNotifier->setEnabled(true);
        return;
    }
    if (FNotifier != nullptr) FNotifier->setEnabled(false);
    const int Interval = FJoystick->Opened() ? FPeriodMs : HotplugPollMs;
    if (FTimer->interval() != Interval) FTimer->setInterval(Interval);
    if (!FTimer->isActive()) FTimer->start();
}

}  // namespace kivrel
