// The program's start-up and shut-down, the same on every platform. The
// platform's entry point makes its backend and calls RunKivrel.
#pragma once

#include "ui/forms/FormBackend.h"

namespace kivrel {

// Installs the backend's keyboard, creates the application titled
// "Kivrel", then FormMain and FormAbout, and runs the message loop until
// the main window is closed. The forms are destroyed the last created
// first (FormAbout, then FormMain). Returns the exit code, 0.
int RunKivrel(const TFormBackend& Backend);

}  // namespace kivrel
