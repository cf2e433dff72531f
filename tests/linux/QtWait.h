// Waiting in the Qt tests: for a condition, with a deadline, while the
// program's events go on being handled.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kivrel::test {

// True as soon as Condition holds; false once Ms have passed without it.
inline bool WaitFor(const std::function<bool()>& Condition, int Ms = 10000) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Condition()) {
        if (Clock.elapsed() > Ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A session as steps, each taken from a timer of the application's loop
// once its condition holds. Nothing waits inside the loop, so the
// program's own loops (an error box's) run as they would, and a program
// that ends its loop leaves the later steps undone.
class TSteps {
public:
    void Then(std::string What, std::function<bool()> Ready, std::function<void()> Act = {}) {
        FSteps.push_back({std::move(What), std::move(Ready), std::move(Act)});
    }
    // OnEnd runs once: after the last step, or when a step's condition has
    // not held within 10 s.
    void Start(std::function<void()> OnEnd) {
        FOnEnd = std::move(OnEnd);
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(20);
    }
    bool Done() const noexcept { return FNext == FSteps.size(); }
    // The step whose condition never held, or that was never reached.
    std::string Stuck() const { return Done() ? std::string() : FSteps[FNext].What; }

private:
    struct TStep {
        std::string What;
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    // One step a tick, so that each proves the loop ran again. The timer
    // does not fire while its own call runs: an action that opens a loop of
    // its own (a modal box) posts that, and the ticks go on inside it.
    void Tick() {
        if (!Done() && FSteps[FNext].Ready()) {
            const TStep& Step = FSteps[FNext++];
            FClock.restart();
            if (Step.Act) Step.Act();
        }
        if ((Done() || FClock.elapsed() > 10000) && FOnEnd) {
            FTimer.stop();
            std::exchange(FOnEnd, nullptr)();
        }
    }
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    QTimer FTimer;
    QElapsedTimer FClock;
    std::function<void()> FOnEnd;
};

}  // namespace kivrel::test
