// The X desktop's top-level windows as the window manager sees them:
// which one is active, and a request to activate one.
#pragma once

#include <cstdint>
#include <memory>

typedef struct _XDisplay Display;

namespace kivrel {

class TX11Desktop {
public:
    // Opens DisplayName (nullptr: $DISPLAY); nothing without a display.
    static std::unique_ptr<TX11Desktop> Open(const char* DisplayName);
    ~TX11Desktop();
    TX11Desktop(const TX11Desktop&) = delete;
    TX11Desktop& operator=(const TX11Desktop&) = delete;

    // The active top-level window: _NET_ACTIVE_WINDOW where a window
    // manager keeps it, else the top-level window holding the input focus;
    // 0 for none.
    uint64_t ActiveWindow();
    // Asks the window manager to activate Window (a _NET_ACTIVE_WINDOW
    // request from a pager, source indication 2); without a window manager,
    // raises it and gives it the input focus. False for Window 0 or one
    // that no longer exists.
    bool Activate(uint64_t Window);
    // The display's connection number, readable when events arrive.
    int Fd() const noexcept;

private:
    explicit TX11Desktop(Display* X);
    bool HasWindowManager();
    uint64_t TopLevelOf(uint64_t Window);
    Display* FX;
};

}  // namespace kivrel
