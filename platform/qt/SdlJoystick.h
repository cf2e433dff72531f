// Joystick 1 through SDL's joystick API (no SDL video), turned into the
// joystick messages of JoyInput.h. Knows nothing of windows or timers: the
// caller polls it at the capture period, or when the pad's node tells of
// input (WakeFd), and delivers what it returns.
//
// The position is that of axes 0 and 1 (the stick), unless hat 0 (the
// D-pad of most pads) is pressed: then the hat's direction stands at the
// far end of each axis it points along and in the middle of the other, so
// it chooses the same eight directions; released, the stick counts again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix/PosixHandles.h"
#include "ui/JoyInput.h"

struct _SDL_Joystick;

namespace kivrel {

class TSdlJoystick {
public:
    // A move is reported when either axis has moved by more than this
    // since the last reported position: 1/64 of the 0..65535 range.
    static constexpr int32_t MoveThreshold = 1024;

    // Initialises SDL's joystick subsystem (without SDL's signal handlers,
    // reading the pad while another application is in front). Throws
    // Exception when SDL refuses.
    TSdlJoystick();
    ~TSdlJoystick();
    TSdlJoystick(const TSdlJoystick&) = delete;
    TSdlJoystick& operator=(const TSdlJoystick&) = delete;

    // Starts the capture and opens the first joystick. Returns whether one
    // is open. The capture stands without one: a pad that appears later is
    // opened on the next poll, and one unplugged is let go and opened again
    // when it is back. ChangedOnly false reports a move on every poll.
    bool Capture(bool ChangedOnly);
    // Ends the capture and closes the pad: Poll returns nothing after it.
    void Release();
    bool Opened() const noexcept { return FPad != nullptr; }

    // The open pad's device node, opened a second time for reading. The
    // kernel gives every reader of a node each input event, so it becomes
    // readable when the pad reports anything: a caller can sleep until
    // then instead of polling. -1 while no pad is open or its node cannot
    // be read (SDL's virtual pads have none); then only polling sees
    // changes.
    int WakeFd() const noexcept { return FWake.Get(); }
    // Empties the wake node. True when the pad reported input since the
    // last call, and whenever there is no node to tell. A node that ends
    // or fails (the pad unplugged) is closed: WakeFd() is -1 from then on.
    bool TakeInput();

    // Reads the pad once. Returns, in order, an MM_JOY1MOVE when the
    // position has changed, then one MM_JOY1BUTTONDOWN per button 1..4
    // pressed since the last poll (lowest button first). Each carries the
    // position in LParam and the held buttons in WParam, a button-down
    // also its own change bit (0x100 << N-1). A pad just opened sets the
    // starting point and reports nothing.
    std::vector<TMessage> Poll();

private:
    bool OpenFirst();
    void Close();
    void ReadState(uint32_t& X, uint32_t& Y, uint32_t& Buttons) const;

    _SDL_Joystick* FPad = nullptr;
    TUniqueFd FWake;
    bool FCaptured = false;
    bool FChangedOnly = true;
    uint32_t FX = 0x8000, FY = 0x8000, FButtons = 0;
};

}  // namespace kivrel
