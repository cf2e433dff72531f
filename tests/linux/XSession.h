// A test's own connection to the X display: finds windows, moves the
// input focus, reads the keyboard state. Kept apart from Qt and gtest,
// whose headers clash with Xlib's macros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivrel::test {

class TXSession {
public:
    TXSession();  // $DISPLAY; Ok() false without one
    ~TXSession();
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;

    bool Ok() const noexcept { return FX != nullptr; }
    // The viewable window titled Title, framed or not; 0 for none.
    uint64_t FindWindow(const std::string& Title);
    // Makes Window the active one: through the window manager where one
    // runs (as a pager asks), else by giving it the input focus.
    void Activate(uint64_t Window);
    // The active top-level window: the window manager's, else the one
    // holding the focus; 0 for none.
    uint64_t ActiveWindow();
    bool HasWindowManager();
    // Whether the window manager holds State (an atom's name, such as
    // "_NET_WM_STATE_ABOVE") in Window's _NET_WM_STATE.
    bool HasWmState(uint64_t Window, const std::string& State);
    // The window manager's client windows, bottom to top
    // (_NET_CLIENT_LIST_STACKING); empty without one.
    std::vector<uint64_t> Stacking();
    // Asks the window manager to maximise Window, as its title bar's
    // button does.
    void Maximize(uint64_t Window);
    // Whether the server holds any key down; whether it holds Keycode; the
    // keycodes it holds, lowest first.
    bool AnyKeyDown();
    bool KeyDown(uint32_t Keycode);
    std::vector<uint32_t> KeysDown();
    // The keysym of Keycode in group 1 without modifiers; 0 for none.
    uint32_t KeysymOf(uint32_t Keycode);
    // The keyboard's locked group; locks Group, as a desktop's layout
    // switch does on a keymap of several groups.
    uint32_t LockedGroup();
    void LockGroup(uint32_t Group);
    // Gives Keycode the one keysym Keysym in the server's keymap, as
    // xmodmap would.
    void SetKeysym(uint32_t Keycode, uint32_t Keysym);

    // Makes and shows a window titled Title that records the keys typed
    // into it; its id, once the window is mapped (or 10 s have passed).
    // One a session.
    uint64_t OpenKeyWindow(const std::string& Title);
    // The keysyms of the keys pressed in that window since the last call,
    // modifiers left out, as the keymap of now reads them (Shift and the
    // group included): take them before the keymap changes again.
    std::vector<uint32_t> TakeTypedKeysyms();

private:
    void* FX = nullptr;
    uint64_t FKeyWindow = 0;
};

}  // namespace kivrel::test
