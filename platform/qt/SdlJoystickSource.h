// The joystick driver of the Linux backend: joystick 1 read through SDL
// (TSdlJoystick) on the GUI thread, its messages handed to the captured
// window through the TJoystickDelivery the backend gives it. Needs Qt's
// event loop (a QCoreApplication), no window.
//
// - While captured, the pad is read and what it reports is delivered
//   through the event queue; deliveries still queued at the release are
//   dropped.
// - Its clock (JoystickClock.h) wakes a reading every period while the pad
//   reports input; after a period without any, the pad's device node wakes
//   the next reading (at once, then every period again). A pad without a
//   readable node is read every period. The clock runs from a capture
//   until its release, and is stopped before the pad's node is closed.
// - Without a pad the capture answers 167 (unplugged) but stands: the
//   clock looks for one every 500 ms, and a pad plugged in later is used.
// - The pad's state (TJoystickSource::PadOpen) is reported at the capture,
//   at each reading that finds a pad taken or lost, and at the release.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "ui/forms/JoystickSource.h"

namespace kivrel {

class TJoystickClock;
class TSdlJoystick;

class TSdlJoystickSource : public QObject, public TJoystickSource {
public:
    // Delivery and Clock (not owned) outlive the source; without Clock,
    // the Qt event loop's. SDL is started at the first capture.
    explicit TSdlJoystickSource(TJoystickDelivery& Delivery);
    TSdlJoystickSource(TJoystickDelivery& Delivery, TJoystickClock& Clock);
    ~TSdlJoystickSource() override;

    // JoyId 0 only; a window Delivery does not accept: 165 (JOYERR_PARMS).
    // SDL refusing to start: 166 (JOYERR_NOCANDO).
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;

private:
    void Poll();
    void Schedule(bool Input);

    TJoystickDelivery& FDelivery;
    std::unique_ptr<TJoystickClock> FOwnClock;  // when none is given
    TJoystickClock& FClock;
    std::unique_ptr<TSdlJoystick> FJoystick;
    int FPeriodMs = 30;  // while a pad is open
    THandle FWindow = 0;
    uint64_t FGeneration = 0;  // bumped at each capture and release
};

}  // namespace kivrel
