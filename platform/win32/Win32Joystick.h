// The joystick source of Windows: winmm's joystick capture. The system
// posts MM_JOY1MOVE and MM_JOY1BUTTONDOWN to the capturing window itself,
// so they reach its sink through the window procedure like any message;
// the window system hands each to AdjustMessage first.
//
// - A capture the system refuses (no pad: 167) stands: joySetCapture is
//   tried again every 500 ms until it succeeds. Nothing is delivered
//   meanwhile.
// - While captured, the pad is read every 500 ms; a reading that fails (the
//   pad unplugged) ends the system's capture and the tries begin again.
// - A pad with a point-of-view hat (JOYCAPS_HASPOV) is read every period of
//   the capture instead. While the hat is pressed its direction stands at
//   the far end of each axis it points along and in the middle of the
//   other, in place of the stick: posted as MM_JOY1MOVE at each change, and
//   put into the system's own messages. Centred again, a move with the
//   stick's position: the stick counts again. Without a hat nothing is read
//   but the 500 ms look.
// - Buttons held when the pad is taken press nothing until released (a pad
//   plugged back in with button 1 down types nothing).
// - The pad watch hears whether the pad is taken: at each JoySetCapture,
//   then at each change (taken after a retry, lost at an unplug).
#pragma once

#include <cstdint>
#include <functional>

#include "ui/forms/JoystickSource.h"

namespace kivrel {

// One joyGetPosEx reading: X and Y as the driver gives them (0..65535),
// the buttons held (bit N-1 for button N) and the hat in hundredths of a
// degree clockwise from up, 0xFFFF while centred.
struct TJoyReading {
    uint32_t X = 0x8000;
    uint32_t Y = 0x8000;
    uint32_t Buttons = 0;
    uint32_t Pov = 0xFFFF;
};

// The winmm calls the source makes; tests stand in for the system here.
class TWinmmApi {
public:
    virtual ~TWinmmApi() = default;
    virtual uint32_t SetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                bool Changed) = 0;
    virtual uint32_t ReleaseCapture(uint32_t JoyId) = 0;
    // Whether joyGetDevCaps names a point-of-view hat (JOYCAPS_HASPOV).
    virtual bool HasPov(uint32_t JoyId) = 0;
    // joyGetPosEx with X, Y, the buttons and the hat; 0 or the error.
    virtual uint32_t ReadPosition(uint32_t JoyId, TJoyReading& Reading) = 0;
};

// The system's winmm.
TWinmmApi& SystemWinmm();

class TWinmmJoystick : public TJoystickSource {
public:
    // How often a refused capture is tried again, and a pad without a hat
    // looked at while captured.
    static constexpr uint32_t RetryMs = 500;

    // Api (not owned) outlives the source.
    explicit TWinmmJoystick(TWinmmApi& Api = SystemWinmm());
    ~TWinmmJoystick() override;
    TWinmmJoystick(const TWinmmJoystick&) = delete;
    TWinmmJoystick& operator=(const TWinmmJoystick&) = delete;

    // The system's results. A capture refused stands (see above) as long
    // as Window is a window; one for a handle that is none is not tried
    // again.
    uint32_t JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                           bool Changed) override;
    uint32_t JoyReleaseCapture(uint32_t JoyId) override;

    // A joystick message (MM_JOY1MOVE, MM_JOY1BUTTONDOWN, MM_JOY1BUTTONUP)
    // that reached Window, before its sink sees it: the hat put in place of
    // the stick while pressed. False: drop it (a button held since the pad
    // was taken). Other windows' and other messages pass unchanged.
    bool AdjustMessage(THandle Window, TMessage& Message);

    // The pad is reported open (ReportPad) while the system's capture is
    // held: taken at once or after a retry, lost at an unplug, and no more
    // after a release.
    // Whether the system's capture is held now.
    bool PadTaken() const noexcept { return FTaken; }
    // Whether a capture was asked for and not released (taken or tried).
    bool CaptureWanted() const noexcept { return FWindow != 0; }
    // Whether the hat is read every period.
    bool ReadsHat() const noexcept { return FTaken && FHasPov; }

    void Tick();  // the timer's call (public for the timer window only)

private:
    bool TryCapture();
    void Lose();
    void Report(bool Taken);
    void Schedule(uint32_t IntervalMs);
    void Observe(uint32_t Held);
    void Post(uint32_t Msg, uint32_t Buttons, uint32_t X, uint32_t Y);

    TWinmmApi& FApi;
    void* FTimerWindow = nullptr;  // an HWND, message-only, made at the first capture
    uint32_t FInterval = 0;        // the timer's now; 0 while stopped
    THandle FWindow = 0;           // the captured window, while wanted
    uint32_t FJoyId = 0, FPeriodMs = 0;
    bool FChanged = true;
    bool FTaken = false;
    bool FHasPov = false;
    bool FHatHeld = false;
    uint32_t FHatX = 0x8000, FHatY = 0x8000;
    uint32_t FHeldAtTake = 0;  // buttons held when taken, not yet released
};

}  // namespace kivrel
