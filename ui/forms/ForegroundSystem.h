// Other programs' windows: bringing one to the front and watching which
// one the user works in (button 2 brings that one back).
#pragma once

#include <functional>

#include "ui/forms/FormTypes.h"

namespace kivrel {

class TForegroundSystem {
public:
    virtual ~TForegroundSystem() = default;

    // Asks the system to bring Window (any top-level window, also another
    // program's) to the foreground. 0 is no window: nothing happens.
    virtual bool SetForegroundWindow(THandle Window) = 0;
    // Watches the system's active top-level window: calls OnForeign, on the
    // GUI thread from the message loop, whenever a top-level window that is
    // not one made by CreateNativeWindow becomes active, with its handle
    // (a handle SetForegroundWindow accepts). An empty function stops the
    // watching. Where the platform cannot watch, OnForeign is never called.
    virtual void WatchForeground(std::function<void(THandle)> OnForeign) = 0;
};

}  // namespace kivrel
