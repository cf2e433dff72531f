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

#include "ui/forms/ForegroundSystem.h"

class QSocketNotifier;

namespace kivrel {

class TQtWindows;
class TX11Desktop;

class TX11Foreground : public QObject, public TForegroundSystem {
public:
    // Windows (not owned) outlives the foreground: a window made there is
    // brought to the front by it. Opens its own connection to $DISPLAY.
    explicit TX11Foreground(TQtWindows& Windows);
    ~TX11Foreground() override;

    bool SetForegroundWindow(THandle Window) override;
    void WatchForeground(std::function<void(THandle)> OnForeign) override;

    // How many times the active window has been asked of X since start.
    uint64_t Queries() const noexcept { return FQueries; }

private:
    void Poll();
    void DesktopEvents();
    bool IsOwnX11Window(uint64_t Window) const;

    TQtWindows& FWindows;
    std::unique_ptr<TX11Desktop> FDesktop;
    QSocketNotifier* FNotifier = nullptr;
    std::function<void(THandle)> FOnForeign;
    uint64_t FLastActive = 0;
    uint64_t FQueries = 0;
};

}  // namespace kivrel
