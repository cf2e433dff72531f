// What the Win32 tests share: the display check, waiting with a deadline
// while this thread's messages keep flowing, paths, files and texts for
// messages, the processes a test starts and their top-level windows, and
// reading another window's labels as assistive software does.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/FormTypes.h"

namespace kivrel::testing {

// Wine passes the X display on in the environment; without one, tests
// that need windows or input skip.
inline bool HaveDisplay() {
    const char* Display = std::getenv("DISPLAY");
    return Display != nullptr && *Display != '\0';
}

// Pumps this thread's messages until Done() holds or Timeout passes;
// true when Done() held.
bool WaitFor(const std::function<bool()>& Done,
             std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// A Unix path as Wine's drive Z: sees it; a Windows path as it is.
std::wstring WindowsPath(const std::string& Path);
// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::wstring& Path);

// Whether a file or folder is at Path.
bool Exists(const std::wstring& Path);

// Code page 932 bytes of a UTF-8 literal, for texts written readably here.
std::string Sjis(const char8_t* Utf8);
// UTF-8 of a wide text, for failure messages.
std::string Utf8(std::wstring_view Text);

// The top-level windows (HWNDs) of process Pid with this class and,
// unless Title is null, this title; in the system's Z order.
std::vector<void*> TopLevelWindows(uint32_t Pid, const wchar_t* Class, const wchar_t* Title);

// A process the test starts, and ends (by its handle) if it is still
// running when the test is done with it.
class TChildProcess {
public:
    // Application may be null: CommandLine is then looked up along the
    // system directories. Dir null: the test's own working directory.
    // ShowCommand as the STARTUPINFO's wShowWindow.
    TChildProcess(const wchar_t* Application, std::wstring CommandLine, const wchar_t* Dir,
                  uint16_t ShowCommand);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FStarted; }
    uint32_t Pid() const { return FPid; }
    bool Ended() const;
    // The exit code once the process has ended, this thread's messages
    // flowing meanwhile; nothing on time-out or when it did not start.
    std::optional<uint32_t> WaitExit(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;

private:
    void* FProcess = nullptr;  // HANDLEs
    void* FThread = nullptr;
    uint32_t FPid = 0;
    bool FStarted = false;
};

// One child of a window's client area, read through Microsoft Active
// Accessibility.
struct TReadLabel {
    std::string Caption;       // accName, in code page 932
    TRect Bounds;              // accLocation, screen coordinates
    uint32_t Role = 0;         // accRole
    uint32_t State = 0;        // accState
    std::wstring Description;  // accDescription; empty when there is none
};

// The children of Window's client area (an HWND), read from this process
// as a screen reader reads them: AccessibleObjectFromWindow(OBJID_CLIENT),
// then accName, accLocation, accRole, accState and accDescription of child
// ids 1 ... accChildCount. None when the window answers with no object or
// a call fails. The calling thread must be in a COM apartment.
std::optional<std::vector<TReadLabel>> ReadLabels(void* Window);

}  // namespace kivrel::testing

#define KIVREL_REQUIRE_DISPLAY() \
    if (!::kivrel::testing::HaveDisplay()) GTEST_SKIP() << "no DISPLAY"
