#include "platform/qt/SdlJoystickSource.h"

#include <algorithm>
#include <vector>

#include "base/SysUtils.h"
#include "platform/qt/JoystickClock.h"
#include "platform/qt/SdlJoystick.h"

namespace kivrel {

namespace {

constexpr uint32_t JOYERR_PARMS = 165;
constexpr uint32_t JOYERR_NOCANDO = 166;
constexpr uint32_t JOYERR_UNPLUGGED = 167;
// With no pad open the timer only looks for one being plugged in, at a pace
// that costs next to nothing while Kivrel waits.
constexpr int HotplugPollMs = 500;

}  // namespace

TSdlJoystickSource::TSdlJoystickSource(TJoystickDelivery& Delivery)
    : FDelivery(Delivery), FOwnClock(std::make_unique<TQtJoystickClock>()), FClock(*FOwnClock) {
    FClock.OnWake([this] { Poll(); });
}

TSdlJoystickSource::TSdlJoystickSource(TJoystickDelivery& Delivery, TJoystickClock& Clock)
    : FDelivery(Delivery), FClock(Clock) {
    FClock.OnWake([this] { Poll(); });
}

TSdlJoystickSource::~TSdlJoystickSource() {
    // The clock lets go of the node before the pad closes it, and of this.
    FClock.Stop();
    FClock.OnWake({});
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
    // A new capture starts a new beat.
    FClock.Stop();
    const bool Opened = FJoystick->Capture(Changed);
    FPeriodMs = static_cast<int>(std::max<uint32_t>(PeriodMs, 10));
    Schedule(true);
    return Opened ? 0 : JOYERR_UNPLUGGED;
}

uint32_t TSdlJoystickSource::JoyReleaseCapture(uint32_t JoyId) {
    if (JoyId != 0) return JOYERR_PARMS;
    ++FGeneration;
    FWindow = 0;
    // Before the pad's node is closed under it.
    FClock.Stop();
    if (FJoystick) FJoystick->Release();
    ReportPad(false);
    return 0;
}

void TSdlJoystickSource::Poll() {
    if (!FJoystick) return;
    // The node first: input that comes while SDL reads is then still
    // there for the next look, and wakes it if it is the notifier.
    const bool Input = FJoystick->TakeInput();
    const std::vector<TMessage> Messages = FJoystick->Poll();
    Schedule(Input);
    // Delivered through the event queue, not from within the wake: a
    // message whose handling opens an error box must not stop the clock,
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
    if (Node >= 0 && !Input)
        FClock.WhenReadable(Node);
    else
        FClock.Every(FJoystick->Opened() ? FPeriodMs : HotplugPollMs);
}

}  // namespace kivrel
