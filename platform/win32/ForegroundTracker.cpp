#include "platform/win32/ForegroundTracker.h"

#include <windows.h>

namespace kivrel {

namespace {

// The hook procedure gets no context pointer: one tracker per process.
TForegroundTracker* GTracker = nullptr;

void CALLBACK ForegroundHook(HWINEVENTHOOK, DWORD Event, HWND Window, LONG, LONG, DWORD, DWORD) {
    if (Event == EVENT_SYSTEM_FOREGROUND && GTracker != nullptr)
        GTracker->Notice(reinterpret_cast<THandle>(Window));
}

}  // namespace

TForegroundTracker::TForegroundTracker(TCallback OnForeign) : FOnForeign(std::move(OnForeign)) {
    GTracker = this;
    FHook = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                              ForegroundHook, 0, 0, WINEVENT_OUTOFCONTEXT);
}

TForegroundTracker::~TForegroundTracker() {
    if (FHook != nullptr) ::UnhookWinEvent(static_cast<HWINEVENTHOOK>(FHook));
    if (GTracker == this) GTracker = nullptr;
}

THandle TForegroundTracker::Candidate(THandle Window) noexcept {
    HWND W = reinterpret_cast<HWND>(Window);
    if (W == nullptr || !::IsWindow(W)) return 0;
    HWND Top = ::GetAncestor(W, GA_ROOT);
    if (Top == nullptr) return 0;
    DWORD Process = 0;
    ::GetWindowThreadProcessId(Top, &Process);
    // Bringing one of our own windows back would type into nothing.
    if (Process == ::GetCurrentProcessId()) return 0;
    return reinterpret_cast<THandle>(Top);
}

void TForegroundTracker::Notice(THandle Window) {
    // A change the hook reports may be undone unseen: the next sample looks again.
    FSampled = 0;
    const THandle Top = Candidate(Window);
    if (Top == 0 || Top == FLast) return;
    FLast = Top;
    if (FOnForeign) FOnForeign(Top);
}

void TForegroundTracker::Sample() {
    // The stick reports up to every capture period; while the same window
    // stays in front, what it stands for is known.
    const THandle Front = reinterpret_cast<THandle>(::GetForegroundWindow());
    if (Front != 0 && Front == FSampled) return;
    Notice(Front);
    FSampled = Front;
}

bool TWin32Foreground::SetForegroundWindow(THandle Window) {
    if (Window == 0) return false;
    return ::SetForegroundWindow(reinterpret_cast<HWND>(Window)) != FALSE;
}

void TWin32Foreground::Sample() {
    if (FTracker) FTracker->Sample();
}

void TWin32Foreground::WatchForeground(std::function<void(THandle)> OnForeign) {
    FTracker.reset();
    if (OnForeign) FTracker = std::make_unique<TForegroundTracker>(std::move(OnForeign));
}

}  // namespace kivrel
