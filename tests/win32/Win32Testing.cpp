/*
 * Helpers that let a test start a process, wait for it, find its windows and read their labels.
 * Waiting runs on the test's own thread: WaitFor pumps messages between checks of a condition, and
 * TChildProcess::WaitExit builds on it, so windows owned by this thread keep answering while a
 * child runs. TopLevelWindows takes the child's process id and yields handles that can go to
 * ReadLabels. The remaining functions convert paths and text, or look at files.
 */
#include "tests/win32/Win32Testing.h"

#include <fstream>
#include <iterator>

#include "platform/win32/Win32Text.h"

#include <windows.h>
#include <oleacc.h>

namespace kivrel::testing {

// Messages are dispatched before Done is asked, so their effects count at once. Done is asked
// before the clock is read, so it runs at least once even with a zero Timeout. The deadline uses
// the steady clock, which changes to the system time do not move. A handler or a Done that blocks
// can overrun it.
bool WaitFor(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        MSG Msg;
        while (::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&Msg);
            ::DispatchMessageW(&Msg);
        }
        if (Done()) return true;
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        // Sleeps until a message arrives or a short slice passes.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::wstring WindowsPath(const std::string& Path) {
    std::wstring W(Path.begin(), Path.end());
    for (auto& C : W)
        if (C == L'/') C = L'\\';
    // "/tmp/a" becomes "Z:\tmp\a"; a path with no leading slash gets no drive, so "C:/a" becomes
    // "C:\a". The test looks at Path, since W has its slashes replaced by now.
    return !Path.empty() && Path[0] == '/' ? L"Z:" + W : W;
}

std::string ReadBytes(const std::wstring& Path) {
    std::ifstream In(Path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

bool Exists(const std::wstring& Path) {
    return ::GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Sjis(const char8_t* Utf8) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Utf8));
    const int Size = static_cast<int>(Bytes.size());
    // The first call only measures. With an explicit length, no terminator is counted, so W holds
    // exactly the text.
    std::wstring W(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, Bytes.data(), Size,
                                                             nullptr, 0)),
                   L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Bytes.data(), Size, W.data(), static_cast<int>(W.size()));
    return WideToAnsi(W);
}

std::string Utf8(std::wstring_view Text) {
    const int Size = static_cast<int>(Text.size());
    std::string Out(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size,
                                                              nullptr, 0, nullptr, nullptr)),
                    '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Out.data(),
                          static_cast<int>(Out.size()), nullptr, nullptr);
    return Out;
}

namespace {

struct TWindowSearch {
    DWORD Pid;
    const wchar_t* Class;
    const wchar_t* Title;  // null: any
    std::vector<void*> Found;
};

// Called once per top-level window, with P pointing to the TWindowSearch on the stack of
// TopLevelWindows. Class and title must match exactly, including case. Each is read into 64
// characters with its terminator, so a wanted text can have at most 63.
BOOL CALLBACK MatchWindow(HWND W, LPARAM P) {
    auto& S = *reinterpret_cast<TWindowSearch*>(P);
    DWORD Owner = 0;
    ::GetWindowThreadProcessId(W, &Owner);
    wchar_t Name[64] = {}, Text[64] = {};
    ::GetClassNameW(W, Name, 64);
    ::GetWindowTextW(W, Text, 64);
    if (Owner == S.Pid && wcscmp(Name, S.Class) == 0 &&
        (S.Title == nullptr || wcscmp(Text, S.Title) == 0))
        S.Found.push_back(W);
    // TRUE keeps the enumeration going, so further matches are collected too.
    return TRUE;
}

}  // namespace

std::vector<void*> TopLevelWindows(uint32_t Pid, const wchar_t* Class, const wchar_t* Title) {
    TWindowSearch Search{Pid, Class, Title, {}};
    ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

TChildProcess::TChildProcess(const wchar_t* Application, std::wstring CommandLine,
                             const wchar_t* Dir, uint16_t ShowCommand) {
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    // Without this flag the system ignores wShowWindow.
    Startup.dwFlags = STARTF_USESHOWWINDOW;
    Startup.wShowWindow = ShowCommand;
    PROCESS_INFORMATION Process{};
    // CreateProcessW may write into the command line, which is why the string is taken by value
    // and passed as a mutable buffer.
    FStarted = ::CreateProcessW(Application, CommandLine.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, Dir, &Startup, &Process) != FALSE;
    FProcess = Process.hProcess;
    FThread = Process.hThread;
    FPid = Process.dwProcessId;
}

TChildProcess::~TChildProcess() {
    if (!FStarted) return;
    // A zero wait only asks for the state: WAIT_TIMEOUT means still running. The child is then
    // ended with exit code 99, while its handle is still open.
    if (::WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(FProcess, 99);
    ::CloseHandle(FThread);
    ::CloseHandle(FProcess);
}

// Asks the process handle and not the exit code, because a running process reports 259, which a
// finished one could return as well.
bool TChildProcess::Ended() const {
    return FStarted && ::WaitForSingleObject(FProcess, 0) == WAIT_OBJECT_0;
}

std::optional<uint32_t> TChildProcess::WaitExit(std::chrono::milliseconds Timeout) const {
    if (!FStarted || !WaitFor([&] { return Ended(); }, Timeout)) return std::nullopt;
    DWORD Code = 0;
    ::GetExitCodeProcess(FProcess, &Code);
    return Code;
}

// The result has three cases: nothing when the object, the count or a child cannot be read, an
// empty list when there are no children, and otherwise one entry per child in id order.
std::optional<std::vector<TReadLabel>> ReadLabels(void* Window) {
    IAccessible* Client = nullptr;
    const HRESULT Found =
        ::AccessibleObjectFromWindow(static_cast<HWND>(Window), OBJID_CLIENT, __uuidof(IAccessible),
                                     reinterpret_cast<void**>(&Client));
    if (FAILED(Found) || Client == nullptr)
        return std::nullopt;
    std::optional<std::vector<TReadLabel>> Labels;
    long Count = 0;
    if (SUCCEEDED(Client->get_accChildCount(&Count))) {
        Labels.emplace();
        // The test of Labels ends the loop after the first child that fails, as the reset below
        // empties it.
        for (long Id = 1; Id <= Count && Labels; ++Id) {
            VARIANT Child;
            ::VariantInit(&Child);
            // A child is addressed by its number within the parent object. Numbers start at 1,
            // because 0 means the object itself.
            Child.vt = VT_I4;
            Child.lVal = Id;
            TReadLabel L;
            BSTR Name = nullptr, Description = nullptr;
            VARIANT Role, State;
            ::VariantInit(&Role);
            ::VariantInit(&State);
            long X = 0, Y = 0, W = 0, H = 0;
            // The description only has to succeed, as S_FALSE is the usual answer for "none"; the
            // other properties must return S_OK.
            const bool Ok = Client->get_accName(Child, &Name) == S_OK &&
                            SUCCEEDED(Client->get_accDescription(Child, &Description)) &&
                            Client->get_accRole(Child, &Role) == S_OK && Role.vt == VT_I4 &&
                            Client->get_accState(Child, &State) == S_OK && State.vt == VT_I4 &&
                            Client->accLocation(&X, &Y, &W, &H, Child) == S_OK;
            if (Ok) {
                L.Caption = WideToAnsi(std::wstring_view(Name, ::SysStringLen(Name)));
                if (Description != nullptr)
                    L.Description.assign(Description, ::SysStringLen(Description));
                L.Role = static_cast<uint32_t>(Role.lVal);
                L.State = static_cast<uint32_t>(State.lVal);
                // accLocation gives a width and a height, TRect holds edges: X 10 with W 30 ends
                // at 40.
                L.Bounds = TRect{X, Y, X + W, Y + H};
                Labels->push_back(std::move(L));
            } else {
                Labels.reset();
            }
            ::SysFreeString(Name);
            ::SysFreeString(Description);
        }
    }
    Client->Release();
    return Labels;
}

}  // namespace kivrel::testing
