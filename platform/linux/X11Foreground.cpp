#include "platform/linux/X11Foreground.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>


namespace kivrel {

TX11Foreground::TX11Foreground(TWindowSystem& Windows, std::unique_ptr<TDesktopWindows> Desktop)
    : FWindows(Windows), FDesktop(std::move(Desktop)) {}

TX11Foreground::~TX11Foreground() {
    // The notifier goes before the connection it watches.
    delete FNotifier;
}

bool TX11Foreground::IsOwnX11Window(uint64_t Window) const {
    for (const QWidget* W : QApplication::topLevelWidgets())
        if (W->testAttribute(Qt::WA_WState_Created) && W->internalWinId() == Window) return true;
    return false;
}

bool TX11Foreground::SetForegroundWindow(THandle Window) {
    if (Window == 0) return false;
    if (FWindows.IsOwnWindow(Window)) {
        FWindows.BringToFront(Window);
        return true;
    }
    if (FDesktop == nullptr) return false;
    const bool Done = FDesktop->Activate(Window);
    // Xlib may have read the watch's events while it waited for replies:
    // the socket no longer tells of them.
    QMetaObject::invokeMethod(this, &TX11Foreground::DesktopEvents, Qt::QueuedConnection);
    return Done;
}

void TX11Foreground::WatchForeground(std::function<void(THandle)> OnForeign) {
    FOnForeign = std::move(OnForeign);
    if (!FOnForeign || !FDesktop) return;
    if (FNotifier == nullptr) {
        FDesktop->WatchActiveWindow();
        FNotifier = new QSocketNotifier(FDesktop->Fd(), QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, &TX11Foreground::DesktopEvents);
    }
    FLastActive = 0;
    Poll();
    DesktopEvents();
}

// Asks X again only after an event that may have moved the activation;
// the asking itself may read further events, hence the loop.
void TX11Foreground::DesktopEvents() {
    while (FDesktop->TakeEvents())
        if (FOnForeign) Poll();
}

void TX11Foreground::Poll() {
    const uint64_t Active = FDesktop->ActiveWindow();
    if (Active == FLastActive) return;
    FLastActive = Active;
    if (Active != 0 && !IsOwnX11Window(Active) && FOnForeign) FOnForeign(Active);
}

}  // namespace kivrel
