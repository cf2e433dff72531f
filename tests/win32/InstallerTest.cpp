// The installer as a Windows user runs it: a silent install for all users
// and one for the user alone, the Start-menu shortcut read back through the
// shell, Kivrel started the way the shortcut starts it (its window with the
// installed table, no error box), and a silent uninstall that leaves no
// file, shortcut or registry key behind.
//
//   kivrel_win32_installer_test --setup=PATH --table=PATH
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keyboard/KeyboardSystem.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "platform/win32/Win32Backend.h"
#include "tests/core/RecordingKeyboard.h"
#include "tests/win32/Win32Testing.h"
#include "ui/JoyInput.h"
#include "ui/PadNotice.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace kivrel {
namespace {

using namespace std::chrono_literals;
using testing::Exists;
using testing::ReadBytes;
using testing::Sjis;
using testing::Utf8;
using testing::WindowsPath;
using testing::WaitFor;

std::wstring GSetup;  // the installer
std::wstring GTable;  // the key table it must install

const wchar_t* const UninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kivrel";

bool SamePath(std::wstring A, std::wstring B) {
    return ::CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring KnownFolder(REFKNOWNFOLDERID Id) {
    PWSTR Path = nullptr;
    std::wstring R;
    if (SUCCEEDED(::SHGetKnownFolderPath(Id, 0, nullptr, &Path))) R = Path;
    ::CoTaskMemFree(Path);
    return R;
}

// A value of the uninstall key in Hive; empty when it or the key is missing.
std::wstring UninstallValue(HKEY Hive, const wchar_t* Name) {
    wchar_t Buffer[1024] = {};
    DWORD Size = sizeof Buffer;
    if (::RegGetValueW(Hive, UninstallKey, Name, RRF_RT_REG_SZ, nullptr, Buffer, &Size) !=
        ERROR_SUCCESS)
        return L"";
    return Buffer;
}

bool HasUninstallKey(HKEY Hive) {
    HKEY Key = nullptr;
    if (::RegOpenKeyExW(Hive, UninstallKey, 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(Key);
    return true;
}

// Runs a command line to its end; its exit code, or -1.
DWORD RunToEnd(std::wstring CommandLine) {
    const testing::TChildProcess Process(nullptr, std::move(CommandLine), nullptr, SW_SHOWNORMAL);
    return Process.WaitExit(120s).value_or(static_cast<DWORD>(-1));
}

struct TShortcut {
    std::wstring Target, WorkingDirectory;
    int ShowCommand = SW_SHOWNORMAL;
};

// The shortcut as the shell reads it.
bool ReadShortcut(const std::wstring& Path, TShortcut& Out) {
    IShellLinkW* Link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&Link))))
        return false;
    IPersistFile* File = nullptr;
    bool Ok = SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))) &&
              SUCCEEDED(File->Load(Path.c_str(), STGM_READ));
    wchar_t Buffer[MAX_PATH] = {};
    Ok = Ok && SUCCEEDED(Link->GetPath(Buffer, MAX_PATH, nullptr, SLGP_RAWPATH));
    Out.Target = Buffer;
    Buffer[0] = 0;
    Ok = Ok && SUCCEEDED(Link->GetWorkingDirectory(Buffer, MAX_PATH));
    Out.WorkingDirectory = Buffer;
    Ok = Ok && SUCCEEDED(Link->GetShowCmd(&Out.ShowCommand));
    if (File) File->Release();
    Link->Release();
    return Ok;
}

// ---- Kivrel's window, read as a screen reader reads it.

// Waits until Kivrel's labels show exactly these texts (in any order, empty
// ones left out).
bool Shows(HWND Kivrel, std::vector<std::string> Texts) {
    std::erase(Texts, std::string());
    std::sort(Texts.begin(), Texts.end());
    return WaitFor([&] {
        const auto Labels = testing::ReadLabels(Kivrel);
        if (!Labels) return false;
        std::vector<std::string> Shown;
        // The no-pad notice aside (Wine has no pad here).
        for (const testing::TReadLabel& L : *Labels)
            if (!L.Caption.empty() && L.Caption != NoPadText) Shown.push_back(L.Caption);
        std::sort(Shown.begin(), Shown.end());
        return Shown == Texts;
    });
}

BOOL CALLBACK ListWindow(HWND W, LPARAM P) {
    auto& L = *reinterpret_cast<std::pair<DWORD, std::string>*>(P);
    DWORD Owner = 0;
    ::GetWindowThreadProcessId(W, &Owner);
    if (Owner != L.first) return TRUE;
    wchar_t Name[64] = {}, Text[64] = {};
    ::GetClassNameW(W, Name, 64);
    ::GetWindowTextW(W, Text, 64);
    L.second += " [" + Utf8(Name) + " \"" + Utf8(Text) + "\"" +
                (::IsWindowVisible(W) ? " visible" : "");
    // A message box says what is wrong in its children.
    for (HWND C = ::GetWindow(W, GW_CHILD); C != nullptr; C = ::GetWindow(C, GW_HWNDNEXT)) {
        wchar_t Line[512] = {};
        ::GetWindowTextW(C, Line, 512);
        if (Line[0] != 0) L.second += " \"" + Utf8(Line) + "\"";
    }
    L.second += "]";
    return TRUE;
}

// For messages: the top-level windows of Pid.
std::string WindowsOf(DWORD Pid) {
    std::pair<DWORD, std::string> L{Pid, ""};
    ::EnumWindows(ListWindow, reinterpret_cast<LPARAM>(&L));
    return L.second.empty() ? " none" : L.second;
}

// The first visible top-level window of Pid with this class and the title
// Kivrel.
HWND FindKivrelWindow(DWORD Pid, const wchar_t* Class) {
    for (void* W : testing::TopLevelWindows(Pid, Class, L"Kivrel"))
        if (::IsWindowVisible(static_cast<HWND>(W))) return static_cast<HWND>(W);
    return nullptr;
}

// ---- The two install modes.

struct TMode {
    const char* Name;
    const wchar_t* Switch;  // on the installer's command line
    HKEY Hive, OtherHive;   // where Add/Remove Programs finds it, and not
    std::wstring Base;      // the folder the install folder goes in
    std::wstring Programs;  // the Start menu's Programs folder
};

void PrintTo(const TMode& M, std::ostream* Out) { *Out << M.Name; }

std::vector<TMode> Modes() {
    std::wstring UserPrograms = KnownFolder(FOLDERID_UserProgramFiles);
    if (UserPrograms.empty()) UserPrograms = KnownFolder(FOLDERID_LocalAppData) + L"\\Programs";
    return {
        {"AllUsers", L"/AllUsers", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
         KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_CommonPrograms)},
        {"CurrentUser", L"/CurrentUser", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, UserPrograms,
         KnownFolder(FOLDERID_Programs)},
    };
}

class Installer : public ::testing::TestWithParam<TMode> {};

TEST_P(Installer, InstallsStartsAsItsShortcutAndUninstallsWithoutATrace) {
    const TMode& M = GetParam();
    const std::wstring Dir = M.Base + L"\\Kivrel";
    const std::wstring Link = M.Programs + L"\\Kivrel.lnk";
    ASSERT_FALSE(M.Base.empty() || M.Programs.empty()) << "no known folders";
    // What a run stopped half-way left, in either mode, goes first.
    for (HKEY Hive : {M.Hive, M.OtherHive})
        if (const std::wstring Left = UninstallValue(Hive, L"QuietUninstallString"); !Left.empty()) {
            RunToEnd(Left);
            WaitFor([&] { return !HasUninstallKey(Hive); }, 30s);
        }
    ASSERT_FALSE(Exists(Dir) || Exists(Link) || HasUninstallKey(M.Hive))
        << "an earlier install is still there";

    ASSERT_EQ(RunToEnd(L"\"" + GSetup + L"\" /S " + M.Switch), 0u) << "the silent install failed";
    // A check that stops the test early still leaves the prefix clean.
    struct TCleanUp {
        HKEY Hive;
        ~TCleanUp() {
            const std::wstring Quiet = UninstallValue(Hive, L"QuietUninstallString");
            if (!Quiet.empty()) RunToEnd(Quiet);
        }
    } CleanUp{M.Hive};

    // The files, in the folder of the mode.
    EXPECT_TRUE(Exists(Dir + L"\\Kivrel.exe")) << Utf8(Dir);
    EXPECT_TRUE(Exists(Dir + L"\\Uninstall.exe"));
    EXPECT_EQ(ReadBytes(Dir + L"\\data\\KeyTable2.ini"), ReadBytes(GTable))
        << "the key table at data\\KeyTable2.ini";

    // Add/Remove Programs: in the mode's hive alone.
    EXPECT_EQ(UninstallValue(M.Hive, L"DisplayName"), L"Kivrel");
    EXPECT_TRUE(SamePath(UninstallValue(M.Hive, L"InstallLocation"), Dir));
    const std::wstring Quiet = UninstallValue(M.Hive, L"QuietUninstallString");
    EXPECT_NE(Quiet.find(L"Uninstall.exe"), std::wstring::npos) << Utf8(Quiet);
    EXPECT_NE(UninstallValue(M.Hive, L"UninstallString"), L"");
    EXPECT_FALSE(HasUninstallKey(M.OtherHive)) << "written to the other hive as well";

    // The shortcut starts Kivrel.exe in the install folder, where it finds
    // .\data\KeyTable2.ini.
    TShortcut Shortcut;
    ASSERT_TRUE(ReadShortcut(Link, Shortcut)) << "no shortcut " << Utf8(Link);
    EXPECT_TRUE(SamePath(Shortcut.Target, Dir + L"\\Kivrel.exe")) << Utf8(Shortcut.Target);
    EXPECT_TRUE(SamePath(Shortcut.WorkingDirectory, Dir)) << Utf8(Shortcut.WorkingDirectory);

    {
        // Started as the Start menu starts it: the link's target, in its
        // working folder, with its show command.
        const testing::TChildProcess Process(
            Shortcut.Target.c_str(), L"\"" + Shortcut.Target + L"\"",
            Shortcut.WorkingDirectory.c_str(), static_cast<uint16_t>(Shortcut.ShowCommand));
        ASSERT_TRUE(Process.Started()) << "the shortcut's target did not start";
        HWND Main = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            return (Main = FindKivrelWindow(Process.Pid(), FormWindowClass)) != nullptr;
        }, 20s)) << "no main window; its windows:" << WindowsOf(Process.Pid());
        if (Main != nullptr) {
            EXPECT_EQ(FindKivrelWindow(Process.Pid(), L"#32770"), nullptr)
                << "an error box at start-up";
            // The table Kivrel loaded: a move up shows what the installed
            // table has there.
            TRecordingKeyboard Keyboard([](char Ch) { return static_cast<int16_t>(::VkKeyScanA(Ch)); });
            TKeyboardScope Scope(Keyboard);
            TKeyToString Table(KeyTableTextFromBytes(ReadBytes(Dir + L"\\data\\KeyTable2.ini")));
            const TLinkNode* Root = Table.Roots.at(0);
            const TLinkNode* Shown = Root->Links[0]->IsRoot() ? Root : Root->Links[0];
            std::vector<std::string> Captions;
            for (int I = 0; I < 8; ++I) Captions.push_back(Shown->GetIdentifier(I));
            std::vector<std::string> Names;
            for (const char8_t* N : {u8"上", u8"右上", u8"右", u8"右下", u8"下", u8"左下", u8"左", u8"左上"})
                Names.push_back(Sjis(N));

            EXPECT_TRUE(Shows(Main, Names)) << "the window does not show the direction names";
            ::PostMessageW(Main, MM_JOY1MOVE, 0, static_cast<LPARAM>(JoyLParam(32768, 0)));  // up
            EXPECT_TRUE(Shows(Main, Captions)) << "a move up does not show the installed table";
            ::PostMessageW(Main, WM_CLOSE, 0, 0);
        }
        // Ended by its handle if it does not close (exit code 99).
        const DWORD Code = Process.WaitExit(20s).value_or(99);
        EXPECT_EQ(Code, 0u) << "Kivrel's exit code";
    }

    // The silent uninstall, as Add/Remove Programs runs it: it goes on in a
    // copy of itself, so what it removes is waited for.
    ASSERT_EQ(RunToEnd(Quiet), 0u) << "the silent uninstall failed";
    EXPECT_TRUE(WaitFor([&] { return !Exists(Dir) && !Exists(Link) && !HasUninstallKey(M.Hive); }, 30s))
        << "left behind: " << (Exists(Dir) ? "the folder " : "") << (Exists(Link) ? "the shortcut " : "")
        << (HasUninstallKey(M.Hive) ? "the registry key" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, Installer, ::testing::ValuesIn(Modes()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace kivrel

int main(int argc, char** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (A.rfind("--setup=", 0) == 0) kivrel::GSetup = kivrel::WindowsPath(A.substr(8));
        if (A.rfind("--table=", 0) == 0) kivrel::GTable = kivrel::WindowsPath(A.substr(8));
    }
    if (kivrel::GSetup.empty() || kivrel::GTable.empty()) {
        std::fputs("usage: kivrel_win32_installer_test --setup=PATH --table=PATH\n", stderr);
        return 2;
    }
    if (!kivrel::testing::HaveDisplay()) {
        std::puts("no DISPLAY: skipped");
        return 0;
    }
    return RUN_ALL_TESTS();
}
