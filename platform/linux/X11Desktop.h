// The X desktop's top-level windows as the window manager sees them:
// which one is active, news of changes to it, and a request to activate
// one. On a connection of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/X11Handles.h"

namespace kivrel {

// The desktop as the foreground watch (X11Foreground.h) asks it.
class TDesktopWindows {
public:
    virtual ~TDesktopWindows() = default;

    // The active top-level window: _NET_ACTIVE_WINDOW where a window
    // manager keeps it, else the top-level window holding the input focus;
    // 0 for none.
    virtual uint64_t ActiveWindow() = 0;
    // Asks the window manager to activate Window (a _NET_ACTIVE_WINDOW
    // request from a pager, source indication 2); without a window manager,
    // raises it and gives it the input focus. False for Window 0 or one
    // that no longer exists.
    virtual bool Activate(uint64_t Window) = 0;
    // The display's connection number, readable when events arrive.
    virtual int Fd() const noexcept = 0;

    // From now on X tells of what may change ActiveWindow(): the window
    // manager's _NET_ACTIVE_WINDOW and _NET_SUPPORTING_WM_CHECK (property
    // changes on the root window), and, for a desktop without one, the
    // input focus entering or leaving a top-level window and top-level
    // windows coming and going.
    virtual void WatchActiveWindow() = 0;
    // Reads every event that has arrived; true when one of them may have
    // changed ActiveWindow(). Xlib reads events while it waits for a
    // reply, so after any request call it again until it answers false:
    // Fd() does not tell of events already read.
    virtual bool TakeEvents() = 0;
};

class TX11Desktop final : public TDesktopWindows {
public:
    // Opens DisplayName (nullptr: $DISPLAY); nothing without a display.
    static std::unique_ptr<TX11Desktop> Open(const char* DisplayName);
    ~TX11Desktop() override;
    TX11Desktop(const TX11Desktop&) = delete;
    TX11Desktop& operator=(const TX11Desktop&) = delete;

    uint64_t ActiveWindow() override;
    bool Activate(uint64_t Window) override;
    int Fd() const noexcept override;
    void WatchActiveWindow() override;
    bool TakeEvents() override;

private:
    explicit TX11Desktop(TUniqueDisplay X);
    bool HasWindowManager();
    uint64_t TopLevelOf(uint64_t Window);
    Display* Dpy() const noexcept { return FDisplay.get(); }
    TUniqueDisplay FDisplay;
    unsigned long FActiveAtom = 0, FCheckAtom = 0;
};

}  // namespace kivrel
