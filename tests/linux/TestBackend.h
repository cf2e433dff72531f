// What TLinuxBackend assembles, with a keyboard of the test's own in place
// of XTest or uinput, the joystick driver's clock recorded and the X
// desktop counted.
#pragma once

#include <memory>
#include <utility>

#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Foreground.h"
#include "platform/qt/PosixFileReader.h"
#include "platform/qt/PosixSettingsStore.h"
#include "platform/qt/QtWindows.h"
#include "platform/qt/SdlJoystickSource.h"
#include "tests/linux/RecordingClock.h"
#include "ui/forms/FormBackend.h"

namespace kivrel::test {

// The desktop, counting how often its active window is asked.
class TCountingDesktop final : public TDesktopWindows {
public:
    explicit TCountingDesktop(std::unique_ptr<TDesktopWindows> Desktop)
        : FDesktop(std::move(Desktop)) {}

    uint64_t ActiveWindow() override {
        ++Queries;
        return FDesktop->ActiveWindow();
    }
    bool Activate(uint64_t Window) override { return FDesktop->Activate(Window); }
    int Fd() const noexcept override { return FDesktop->Fd(); }
    void WatchActiveWindow() override { FDesktop->WatchActiveWindow(); }
    bool TakeEvents() override { return FDesktop->TakeEvents(); }

    uint64_t Queries = 0;

private:
    std::unique_ptr<TDesktopWindows> FDesktop;
};

// Desktop counted, Counting pointing at it; nullptr (no display) stays.
inline std::unique_ptr<TDesktopWindows> Counted(std::unique_ptr<TDesktopWindows> Desktop,
                                                TCountingDesktop*& Counting) {
    if (!Desktop) return nullptr;
    auto Counter = std::make_unique<TCountingDesktop>(std::move(Desktop));
    Counting = Counter.get();
    return Counter;
}

struct TTestBackend {
    // Needs the QApplication to exist; Keys outlives the backend.
    explicit TTestBackend(TKeyboardSystem& Keys) : Keys(Keys) {}

    TQtWindows Windows;
    TRecordingClock Clock;
    TSdlJoystickSource Joystick{Windows, Clock};
    TCountingDesktop* Desktop = nullptr;  // nullptr without a display
    TX11Foreground Foreground{Windows, Counted(TX11Desktop::Open(nullptr), Desktop)};
    TPosixFileReader Files;
    TPosixSettingsStore Settings;
    TKeyboardSystem& Keys;

    TFormBackend Parts() { return {Windows, Joystick, Foreground, Files, Keys, &Settings}; }
};

}  // namespace kivrel::test
