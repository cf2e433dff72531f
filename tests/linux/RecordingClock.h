// The joystick driver's real Qt clock, with what the driver last asked of
// it kept for the tests to see.
#pragma once

#include "platform/qt/JoystickClock.h"

namespace kivrel::test {

class TRecordingClock : public TJoystickClock {
public:
    // The period of the wakes now: 0 unless the driver reads every period.
    int Period() const noexcept { return FPeriodMs; }
    // Whether the next reading waits for the pad's node to be readable.
    bool AwaitsInput() const noexcept { return FAwaitsInput; }
    // Whether the driver runs its clock: from a capture until its release.
    bool Running() const noexcept { return FPeriodMs != 0 || FAwaitsInput; }

    void OnWake(std::function<void()> Wake) override {
        if (!Wake) return FReal.OnWake({});
        FReal.OnWake([this, Wake = std::move(Wake)] {
            FAwaitsInput = false;  // woken: the reading says what next
            Wake();
        });
    }
    void Every(int PeriodMs) override {
        FPeriodMs = PeriodMs;
        FAwaitsInput = false;
        FReal.Every(PeriodMs);
    }
    void WhenReadable(int Fd) override {
        FPeriodMs = 0;
        FAwaitsInput = true;
        FReal.WhenReadable(Fd);
    }
    void Stop() override {
        FPeriodMs = 0;
        FAwaitsInput = false;
        FReal.Stop();
    }

private:
    TQtJoystickClock FReal;
    int FPeriodMs = 0;
    bool FAwaitsInput = false;
};

}  // namespace kivrel::test
