// The Windows entry point: the Win32 backend under the portable start-up.
// Kivrel.exe is a GUI program; --help and --version (app/CommandLine.h)
// write their text where the one who asked can read it: to the standard
// output or error it was given (a pipe, a file, a console), else to the
// console of the program that started it (cmd.exe, PowerShell), else, as
// from a shortcut or Explorer, in a message box.
#include "app/CommandLine.h"
#include "app/Kivrel.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Files.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& Utf8) {
    if (Utf8.empty()) return {};
    const int N = ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()),
                                        nullptr, 0);
    std::wstring W(static_cast<size_t>(N), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), W.data(), N);
    return W;
}

std::string Utf8(const std::wstring& W) {
    if (W.empty()) return {};
    const int N = ::WideCharToMultiByte(CP_UTF8, 0, W.data(), static_cast<int>(W.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string S(static_cast<size_t>(N), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, W.data(), static_cast<int>(W.size()), S.data(), N, nullptr,
                          nullptr);
    return S;
}

std::string WithCrLf(const std::string& Text) {
    std::string Out;
    for (const char C : Text) {
        if (C == '\n') Out += '\r';
        Out += C;
    }
    return Out;
}

// A console takes wide text; a file or a pipe the UTF-8 bytes.
bool WriteTo(HANDLE Out, const std::string& Text) {
    if (Out == nullptr || Out == INVALID_HANDLE_VALUE) return false;
    const std::string Bytes = WithCrLf(Text);
    DWORD Mode = 0;
    if (::GetFileType(Out) == FILE_TYPE_CHAR && ::GetConsoleMode(Out, &Mode)) {
        const std::wstring W = Wide(Bytes);
        DWORD Done = 0;
        return ::WriteConsoleW(Out, W.data(), static_cast<DWORD>(W.size()), &Done, nullptr) != 0;
    }
    if (::GetFileType(Out) == FILE_TYPE_UNKNOWN) return false;
    DWORD Done = 0;
    return ::WriteFile(Out, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr) &&
           Done == Bytes.size();
}

void Tell(const std::string& Text, bool Error) {
    if (WriteTo(::GetStdHandle(Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), Text)) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE Console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
        const bool Done = WriteTo(Console, "\n" + Text);
        if (Console != INVALID_HANDLE_VALUE) ::CloseHandle(Console);
        ::FreeConsole();
        if (Done) return;
    }
    std::string Shown = Text;
    while (!Shown.empty() && Shown.back() == '\n') Shown.pop_back();
    ::MessageBoxW(nullptr, Wide(Shown).c_str(), L"Kivrel",
                  MB_OK | (Error ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND);
}

kivrel::TUsagePlaces UsagePlaces(const kivrel::TWin32SettingsStore& Settings) {
    kivrel::TUsagePlaces P;
    P.Program = "Kivrel.exe";
    wchar_t Dir[MAX_PATH + 1] = {};
    const DWORD N = ::GetCurrentDirectoryW(MAX_PATH, Dir);
    std::wstring Here = N > 0 && N < MAX_PATH ? std::wstring(Dir) : L".";
    if (!Here.empty() && Here.back() == L'\\') Here.pop_back();
    P.KeyTable = Utf8(Here + L"\\data\\KeyTable2.ini");
    P.Settings = Utf8(Settings.Path());
    P.ToolkitNote = "  /?             the same as --help\n"
                    "  --user-table   start in %APPDATA%\\Kivrel when\n"
                    "                 its data\\KeyTable2.ini exists";
    return P;
}

// Answers --help, --version and unknown options; -1 to run the window.
int AnswerCommandLine() {
    int Count = 0;
    LPWSTR* Args = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    std::vector<std::string> Given;
    for (int I = 1; Args != nullptr && I < Count; ++I) Given.push_back(Utf8(Args[I]));
    if (Args != nullptr) ::LocalFree(Args);
    const kivrel::TCommandLine Line = kivrel::ParseCommandLine(
        Given, true, {std::string_view(kivrel::UserTableSwitchUtf8)});
    if (Line.Command == kivrel::TCommand::Run) return -1;
    const kivrel::TWin32SettingsStore Settings;
    switch (Line.Command) {
    case kivrel::TCommand::Help: Tell(kivrel::UsageText(UsagePlaces(Settings)), false); break;
    case kivrel::TCommand::Version: Tell(kivrel::VersionText(), false); break;
    default: Tell(kivrel::UnknownOptionText(Line, UsagePlaces(Settings)), true); break;
    }
    return kivrel::CommandExitCode(Line.Command);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int ShowCommand) {
    if (const int Code = AnswerCommandLine(); Code >= 0) return Code;
    // The Start-menu shortcut's choice of folder, before anything reads one.
    kivrel::EnterUserTableFolder();
    kivrel::TWin32Backend Backend(Instance, ShowCommand);
    return kivrel::RunKivrel(Backend.Parts());
}
