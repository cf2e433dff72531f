// Follows which top-level window of another program comes to the front,
// so the foreground request of button 2 has a window to bring back; and
// the foreground part of the Win32 backend built on it.
#pragma once

#include <functional>
#include <memory>

#include "ui/forms/ForegroundSystem.h"
#include "ui/forms/FormTypes.h"

namespace kivrel {

class TForegroundTracker {
public:
    using TCallback = std::function<void(THandle)>;

    // Listens to foreground changes out of context: the notifications come
    // through this thread's message loop. OnForeign gets each new
    // foreground top-level window that belongs to another process. One
    // tracker at a time per process.
    explicit TForegroundTracker(TCallback OnForeign);
    ~TForegroundTracker();
    TForegroundTracker(const TForegroundTracker&) = delete;
    TForegroundTracker& operator=(const TForegroundTracker&) = delete;

    bool Listening() const noexcept { return FHook != nullptr; }

    // The rule applied to each change: the top-level window of Window when
    // that belongs to another process; 0 for our own windows (the forms, an
    // error box) and for no window.
    static THandle Candidate(THandle Window) noexcept;

    // What a foreground change to Window does: OnForeign with its
    // top-level window, unless that is ours or the one reported last.
    void Notice(THandle Window);

    // Notices the window in front now. The system's foreground events do
    // not arrive everywhere (Wine sends none); the backend samples at each
    // joystick message, when the user is at work in that window. The same
    // window in front as at the last sample, with no Notice since, is
    // passed over.
    void Sample();

private:
    TCallback FOnForeign;
    void* FHook = nullptr;
    THandle FLast = 0;
    THandle FSampled = 0;  // the window in front at the last sample
};

// SetForegroundWindow as the system's; the watch a TForegroundTracker
// while it runs.
class TWin32Foreground : public TForegroundSystem {
public:
    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;
    // While the foreground is watched: reports the window in front now if
    // it is another program's (see TForegroundTracker::Sample).
    void Sample();

private:
    std::unique_ptr<TForegroundTracker> FTracker;
};

}  // namespace kivrel
