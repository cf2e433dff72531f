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

class TXkbLayout;

class TWaylandKeymap {
public:
    // Connects to the compositor of $WAYLAND_DISPLAY and waits for the
    // keymap of its seat's keyboard. Nothing when there is no compositor or
    // it offers no keymap; Why then says why.
    static std::unique_ptr<TWaylandKeymap> Open(std::string& Why);
    ~TWaylandKeymap();
    TWaylandKeymap(const TWaylandKeymap&) = delete;
    TWaylandKeymap& operator=(const TWaylandKeymap&) = delete;

    // The keymap and group reported last.
    std::unique_ptr<TXkbLayout> Layout() const;
    // Takes the events received so far, without waiting; true when a new
    // keymap or another group came. A connection the compositor closed
    // keeps the keymap of before.
    bool TakeChanges();
    // Asks the compositor for a round trip, then takes the changes: every
    // change it made before is in.
    bool Sync();
    // The connection's socket, for an event loop to watch.
    int ConnectionFd() const noexcept;

    // The listeners' state (WaylandKeymap.cpp).
    struct TState;

private:
    explicit TWaylandKeymap(wl_display* Display);
    wl_display* FDisplay;
    std::unique_ptr<TState> FState;
};

}  // namespace kivrel
