// Waiting in the Qt tests: for a condition, with a deadline, while the
// program's events go on being handled.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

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

}  // namespace kivrel::test
