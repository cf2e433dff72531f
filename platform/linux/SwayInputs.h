// The group sway has locked on Kivrel's uinput keyboard, read over sway's
// IPC socket ($SWAYSOCK). Wayland tells a client the group only while it
// has the keyboard focus, which Kivrel's window rarely has; sway reports
// each keyboard's layout index to anyone subscribed to its input events
// (xkb_switch_layout, xkb_layout).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/PosixHandles.h"

namespace kivrel {

class TSwayInputs {
public:
    // Connects to $SWAYSOCK and reads the layout index of the keyboard
    // Identifier ("vendor:product:name" as sway spells it), then subscribes
    // to the changes. Nothing without sway or such a keyboard yet.
    static std::unique_ptr<TSwayInputs> Open(const std::string& Identifier);

    // The layout index sway reported last; -1 before any.
    int32_t Group() const noexcept { return FGroup; }
    // Takes the events received so far, without waiting; true when the
    // group changed.
    bool TakeChanges();
    // The socket to watch; -1 once sway has closed it (the group of before
    // stays; the socket itself is closed with the object, not under a watch).
    int ConnectionFd() const noexcept { return FGone ? -1 : FFd.Get(); }

private:
    TSwayInputs(TUniqueFd Fd, std::string Identifier)
        : FFd(std::move(Fd)), FIdentifier(std::move(Identifier)) {}
    bool Send(uint32_t Type, const std::string& Payload);
    // Takes the whole messages in FBuffer; true when the group changed.
    bool TakeMessages();

    TUniqueFd FFd;
    std::string FIdentifier;
    std::string FBuffer;  // bytes received, not yet a whole message
    int32_t FGroup = -1;
    int FAnswers = 0;  // answers to our requests
    bool FGone = false;
};

}  // namespace kivrel
