// The start shared by the Qt test programs: the Qt platform they run on,
// SDL without its signal handlers, the application, then the tests.
#pragma once

namespace kivrel::test {

enum class TQtPlatform {
    Offscreen,  // Qt's offscreen platform: no display needed
    X,          // the X display of $DISPLAY; skipped (exit code 77) without it
};

// Runs the tests of argv on Platform and returns the program's exit code.
int RunQtTests(int argc, char** argv, TQtPlatform Platform);

}  // namespace kivrel::test
