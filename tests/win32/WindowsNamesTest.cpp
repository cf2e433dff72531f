// The portable headers declare Windows names (virtual keys, messages,
// joystick flags, character sets) that <windows.h> defines as macros.
// Here they come first and <windows.h> after: every name must mean the
// number the system gives it. (WindowsFirst.cpp, generated, includes every
// portable header after <windows.h>: that order must compile too.)
#include "keyboard/UnitVK.h"
#include "ui/JoyInput.h"
#include "ui/forms/FormBackend.h"
#include "ui/forms/FormTypes.h"

#define KIVREL_WINDOWS_NAMES(X)                                                            \
    X(VK_BACK) X(VK_TAB) X(VK_RETURN) X(VK_SHIFT) X(VK_CONTROL) X(VK_MENU) X(VK_KANA)        \
    X(VK_KANJI) X(VK_ESCAPE) X(VK_SPACE) X(VK_PRIOR) X(VK_NEXT) X(VK_END) X(VK_HOME)        \
    X(VK_LEFT) X(VK_UP) X(VK_RIGHT) X(VK_DOWN) X(VK_INSERT) X(VK_DELETE) X(KEYEVENTF_KEYUP) \
    X(MM_JOY1MOVE) X(MM_JOY1BUTTONDOWN) X(JOY_BUTTON1) X(JOY_BUTTON2) X(JOY_BUTTON3)        \
    X(JOY_BUTTON4) X(JOYSTICKID1) X(WM_DESTROY) X(WM_PAINT) X(WM_CLOSE) X(WM_COMMAND)      \
    X(ANSI_CHARSET) X(DEFAULT_CHARSET) X(SHIFTJIS_CHARSET)

// Ours, read while no macro hides them.
#define KIVREL_OURS(Name) constexpr long long Ours_##Name = kivrel::Name;
KIVREL_WINDOWS_NAMES(KIVREL_OURS)

#include <windows.h>
#include <mmsystem.h>

// Pasted names are not expanded; the bare name is now the system's macro.
#define KIVREL_SAME(Name) static_assert(Ours_##Name == (Name), #Name);
KIVREL_WINDOWS_NAMES(KIVREL_SAME)
