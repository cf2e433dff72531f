// The Windows entry point: the Win32 backend under the portable start-up.
#include "app/Kivrel.h"
#include "platform/win32/Win32Backend.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int ShowCommand) {
    // The Start-menu shortcut's choice of folder, before anything reads one.
    kivrel::EnterUserTableFolder();
    kivrel::TWin32Backend Backend(Instance, ShowCommand);
    return kivrel::RunKivrel(Backend.Parts());
}
