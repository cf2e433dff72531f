// The keymap a Wayland compositor gives its clients' keyboards, read over
// a connection of Kivrel's own (whether Kivrel's windows are Wayland or
// XWayland ones): the keymap the compositor applies to the keys of
// Kivrel's uinput keyboard, and every later keymap and group it reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct xkb_keymap;

namespace kivrel {

class TSwayInputs;
class TXkbLayout;

class TWaylandKeymap {
public:
    // Connects to the compositor of $WAYLAND_DISPLAY and asks for the
    // keymap of its seat's keyboard. Nothing when there is no compositor
    // (Why then says why). A seat without a keyboard yet (Kivrel's own
    // uinput keyboard not taken up yet, a desktop with no keyboard) gives
    // its keymap once it has one.
    // On sway, the group is the one sway reports for the keyboard Device
    // (its "vendor:product:name"), told to every client (SwayInputs.h).
    static std::unique_ptr<TWaylandKeymap> Open(std::string& Why,
                                                const std::string& Device = "");
    ~TWaylandKeymap();
    TWaylandKeymap(const TWaylandKeymap&) = delete;
    TWaylandKeymap& operator=(const TWaylandKeymap&) = delete;

    // Whether the compositor has given a keymap.
    bool HasKeymap() const noexcept;
    // The keymap and group reported last (HasKeymap()).
    std::unique_ptr<TXkbLayout> Layout() const;
    // Takes the events received so far, without waiting; true when a new
    // keymap or another group came. A connection the compositor closed
    // keeps the keymap of before.
    bool TakeChanges();
    // Asks the compositor for a round trip, then takes the changes: every
    // change it made before is in.
    bool Sync();
    // The connection's socket, for an event loop to watch, -1 once the
    // connection has failed; the socket of sway's reports, -1 without.
    int ConnectionFd() const noexcept;
    int GroupFd() const noexcept;

    // The listeners' state (WaylandKeymap.cpp).
    struct TState;

private:
    explicit TWaylandKeymap(wl_display* Display);
    wl_display* FDisplay;
    std::unique_ptr<TState> FState;
    std::unique_ptr<TSwayInputs> FSway;
};

}  // namespace kivrel
