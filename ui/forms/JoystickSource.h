// The joystick as the window logic captures it: the messages of JoyInput.h
// sent to one window while captured. Each backend has one source: where the
// system delivers the messages itself (Win32's joystick capture), the
// source only starts and ends the capture; elsewhere it is a driver that
// reads the pad and hands its messages to the window system through a
// TJoystickDelivery the backend gives it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "ui/JoyInput.h"
#include "ui/forms/FormTypes.h"

namespace kivrel {

class TJoystickSource {
public:
    virtual ~TJoystickSource() = default;

    // Captures joystick JoyId (0 is joystick 1) for Window, as joySetCapture
    // does: polled every PeriodMs, with Changed true move messages only when
    // the position has changed by more than the threshold. While captured,
    // the backend delivers MM_JOY1MOVE on a change of position and
    // MM_JOY1BUTTONDOWN on each button press through the window's sink
    // (HandleMessage), the parameters laid out as in JoyInput.h (WParam:
    // buttons held, bit N-1 for button N; bits 8..11 the changed buttons;
    // LParam: X in bits 0..15, Y in 16..31, 0..65535). Returns the system's
    // result: 0 on success, otherwise a joystick error code (167,
    // JOYERR_UNPLUGGED, for no pad).
    virtual uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                   bool Changed) = 0;
    // Ends the capture: nothing more is delivered for JoyId. Harmless when
    // nothing is captured; returns the system's result.
    virtual uint32_t JoyReleaseCapture(uint32_t JoyId) = 0;

    // Whether a pad is open for the capture, as the source last reported
    // it (ReportPad); false until it does, and after a release.
    bool PadOpen() const noexcept { return FPadOpen; }
    // Watch hears PadOpen() at once and then each change of it, on the GUI
    // thread (a pad taken, a pad unplugged); an empty Watch stops it.
    void WatchPad(std::function<void(bool Open)> Watch) {
        FPadWatch = std::move(Watch);
        if (FPadWatch) FPadWatch(FPadOpen);
    }

protected:
    // The source tells whether a pad is open now: after each capture (its
    // result), release, and whenever its driver or retry finds a pad come
    // or go. The watch hears only changes.
    void ReportPad(bool Open) {
        if (Open == FPadOpen) return;
        FPadOpen = Open;
        if (FPadWatch) FPadWatch(Open);
    }

private:
    bool FPadOpen = false;
    std::function<void(bool)> FPadWatch;
};

// Where a joystick driver hands its messages: the window system whose
// windows it captures for. Called on the GUI thread only.
class TJoystickDelivery {
public:
    virtual ~TJoystickDelivery() = default;

    // Whether Window is a live window of this system (a capture for any
    // other handle is refused).
    virtual bool AcceptsJoystick(THandle Window) = 0;
    // Hands Message to Window's sink (HandleMessage), now or from the
    // message loop; nothing once Window is gone. The result is dropped.
    virtual void DeliverJoystick(THandle Window, const TMessage& Message) = 0;
};

}  // namespace kivrel
