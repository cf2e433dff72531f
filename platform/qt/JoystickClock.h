// What wakes the joystick driver for its next reading of the pad. The
// driver tells it, after each capture and reading, how the next one comes;
// each call replaces the one before. GUI thread only.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;
class QTimer;

namespace kivrel {

class TJoystickClock {
public:
    virtual ~TJoystickClock() = default;

    // What each wake runs (the reading); set before the first wake.
    virtual void OnWake(std::function<void()> Wake) = 0;
    // Wakes every PeriodMs from now on; a clock already waking at that
    // period keeps its beat.
    virtual void Every(int PeriodMs) = 0;
    // Wakes once, as soon as Fd (a pad's device node) is readable, then
    // waits for the next call. Fd stays open until then.
    virtual void WhenReadable(int Fd) = 0;
    // No more wakes, and nothing watches a node any more: the caller may
    // close it next.
    virtual void Stop() = 0;
};

// The clock of the Qt event loop: a precise QTimer and a QSocketNotifier.
class TQtJoystickClock : public QObject, public TJoystickClock {
public:
    TQtJoystickClock();
    ~TQtJoystickClock() override;

    void OnWake(std::function<void()> Wake) override;
    void Every(int PeriodMs) override;
    void WhenReadable(int Fd) override;
    void Stop() override;

private:
    void DropNotifier();

    std::function<void()> FWake;
    QTimer* FTimer;
    QSocketNotifier* FNotifier = nullptr;  // while waiting for a node
};

}  // namespace kivrel
