#include "tests/linux/QtTestMain.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace kivrel::test {

int RunQtTests(int argc, char** argv, TQtPlatform Platform) {
    if (Platform == TQtPlatform::X) {
        // Without a display there is nothing to run: the exit code tells
        // ctest that the test was skipped.
        if (std::getenv("DISPLAY") == nullptr) {
            std::puts("no X display (DISPLAY unset): skipped");
            return 77;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The tests bring SDL up before Kivrel does: without its handlers, as
    // Kivrel runs it, so that SIGTERM still ends a test.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace kivrel::test
