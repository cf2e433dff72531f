// Other programs' windows for the Linux backend, through the X desktop
// (TX11Desktop), on Qt's event loop.
//
// - The active one is the window manager's (_NET_ACTIVE_WINDOW), or the
//   one holding the input focus without one; X is asked again only when it
//   tells of a change (a PropertyNotify on the root window, a focus
//   change), never on a timer.
// - Without an X display (a Wayland session without XWayland) nothing is
//   watched and only Kivrel's own windows can be brought to the front.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/X11Desktop.h"
#include "ui/forms/ForegroundSystem.h"
#include "ui/forms/WindowSystem.h"

class QSocketNotifier;

namespace kivrel {

class TX11Foreground : public QObject, public TForegroundSystem {
public:
    // Windows (not owned) outlives the foreground: a window made there is
    // brought to the front by it. Desktop is asked of the other programs'
    // windows; by default a connection of its own to $DISPLAY (nullptr: no
    // display).
    explicit TX11Foreground(TWindowSystem& Windows,
                            std::unique_ptr<TDesktopWindows> Desktop = TX11Desktop::Open(nullptr));
    ~TX11Foreground() override;

    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;

private:
    void Poll();
    void DesktopEvents();
    bool IsOwnX11Window(uint64_t Window) const;

    TWindowSystem& FWindows;
    std::unique_ptr<TDesktopWindows> FDesktop;
    QSocketNotifier* FNotifier = nullptr;
    std::function<void(THandle)> FOnForeign;
    uint64_t FLastActive = 0;
};

}  // namespace kivrel
