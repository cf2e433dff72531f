// The joystick driver of the Linux backend: joystick 1 read through SDL
// (TSdlJoystick) on the GUI thread, its messages handed to the captured
// window through the TJoystickDelivery the backend gives it. Needs Qt's
// event loop (a QCoreApplication), no window.
//
// - While captured, the pad is read and what it reports is delivered
//   through the event queue; deliveries still queued at the release are
//   dropped.
// - A precise timer reads it every period while it reports input; after a
//   period without any, the timer stops and the pad's device node wakes
//   the next reading (at once, then every period again). A pad without a
//   readable node is read every period.
// - Without a pad the capture answers 167 (unplugged) but stands: the
//   timer looks for one every 500 ms, and a pad plugged in later is used.
// - The pad's state (TJoystickSource::PadOpen) is reported at the capture,
//   at each reading that finds a pad taken or lost, and at the release.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "ui/forms/JoystickSource.h"

class QSocketNotifier;
class QTimer;

namespace kivrel {

class TSdlJoystick;

class TSdlJoystickSource : public QObject, public TJoystickSource {
public:
    // Delivery (not owned) outlives the source. SDL is started at the
    // first capture.
    explicit TSdlJoystickSource(TJoystickDelivery& Delivery);
    ~TSdlJoystickSource() override;

    // JoyId 0 only; a window Delivery does not accept: 165 (JOYERR_PARMS).
    // SDL refusing to start: 166 (JOYERR_NOCANDO).
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;

    // Whether joystick 1 is captured, and how many times the pad has been
    // read since start (for tests that wait for the next reading).
    bool Captured() const noexcept { return FWindow != 0; }
    uint64_t Polls() const noexcept { return FPolls; }
    // The timer's period now: the capture's while a pad is open, a slow
    // look for one being plugged in otherwise; 0 when not running
    // (released, or waiting for the pad's input).
    int PollInterval() const noexcept;
    // Whether the next reading waits for the pad's own input (its device
    // node becoming readable) instead of a timer.
    bool AwaitsInput() const noexcept;

private:
    void Poll();
    void Schedule(bool Input);

    TJoystickDelivery& FDelivery;
    std::unique_ptr<TSdlJoystick> FJoystick;
    QTimer* FTimer = nullptr;
    QSocketNotifier* FNotifier = nullptr;  // on the pad's node, while still
    int FPeriodMs = 30;  // while a pad is open
    THandle FWindow = 0;
    uint64_t FGeneration = 0;  // bumped at each capture and release
    uint64_t FPolls = 0;
};

}  // namespace kivrel
