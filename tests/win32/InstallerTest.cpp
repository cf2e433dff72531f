// The installer as a Windows user runs it: a silent install for all users
// and one for the user alone, the Start-menu shortcut read back through the
// shell, Kivrel started the way the shortcut starts it (its window with the
// installed table, no error box; with the user's own table in %APPDATA%
// when there is one), and a silent uninstall while Kivrel runs that closes
// it and leaves no file, shortcut or registry key behind. Then what keeps
// the user's table: a reinstall over an edited one, the uninstall that
// keeps it, and an uninstall that cannot remove Kivrel.exe failing with
// everything kept.
//
//   kivrel_win32_installer_test --setup=PATH --table=PATH
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/KeyboardSystem.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "platform/win32/Win32Windows.h"
#include "tests/support/RecordingKeyboard.h"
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
std::wstring GTable;    // the key table it must install
std::wstring GTableEn;  // and the English one, under en\

// The 32-bit and 64-bit builds install side by side, each under its own
// names.
constexpr bool Wide64 = sizeof(void*) == 8;
const wchar_t* const UninstallKey =
    Wide64 ? L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kivrel-x64"
           : L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kivrel";
const wchar_t* const Title = Wide64 ? L"Kivrel (64-bit)" : L"Kivrel";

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
    std::wstring Target, Arguments, WorkingDirectory;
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
    Ok = Ok && SUCCEEDED(Link->GetArguments(Buffer, MAX_PATH));
    Out.Arguments = Buffer;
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

// The captions a move up shows with the table of these bytes.
std::vector<std::string> CaptionsAfterUp(const std::string& Bytes) {
    TRecordingKeyboard Keyboard([](char Ch) { return static_cast<int16_t>(::VkKeyScanA(Ch)); });
    TKeyboardScope Scope(Keyboard);
    TKeyToString Table(KeyTableTextFromBytes(Bytes));
    const TLinkNode* Root = Table.Roots.at(0);
    const TLinkNode* Shown = Root->Links[0]->IsRoot() ? Root : Root->Links[0];
    std::vector<std::string> Captions;
    for (int I = 0; I < 8; ++I) Captions.push_back(Shown->GetIdentifier(I));
    return Captions;
}

// Kivrel started as the Start menu starts it: the link's target with its
// arguments, in its working folder, with its show command. Its main window
// once it shows the direction names, then what a move up shows of Table
// (the bytes of the table it should have loaded); null on failure, with
// the reason added as a test failure.
HWND StartAsShortcut(const TShortcut& Link, std::unique_ptr<testing::TChildProcess>& Process,
                     const std::string& Table) {
    Process = std::make_unique<testing::TChildProcess>(
        Link.Target.c_str(), L"\"" + Link.Target + L"\" " + Link.Arguments,
        Link.WorkingDirectory.c_str(), static_cast<uint16_t>(Link.ShowCommand));
    if (!Process->Started()) {
        ADD_FAILURE() << "the shortcut's target did not start";
        return nullptr;
    }
    HWND Main = nullptr;
    if (!WaitFor([&] { return (Main = FindKivrelWindow(Process->Pid(), FormWindowClass)) != nullptr; },
                 20s)) {
        ADD_FAILURE() << "no main window; its windows:" << WindowsOf(Process->Pid());
        return nullptr;
    }
    EXPECT_EQ(FindKivrelWindow(Process->Pid(), L"#32770"), nullptr) << "an error box at start-up";
    std::vector<std::string> Names;
    for (const char8_t* N : {u8"上", u8"右上", u8"右", u8"右下", u8"下", u8"左下", u8"左", u8"左上"})
        Names.push_back(Sjis(N));
    EXPECT_TRUE(Shows(Main, Names)) << "the window does not show the direction names";
    ::PostMessageW(Main, MM_JOY1MOVE, 0, static_cast<LPARAM>(JoyLParam(32768, 0)));  // up
    EXPECT_TRUE(Shows(Main, CaptionsAfterUp(Table))) << "a move up does not show the table expected";
    return Main;
}

bool WriteBytes(const std::wstring& Path, const std::string& Bytes) {
    std::ofstream Out(Path.c_str(), std::ios::binary | std::ios::trunc);
    Out << Bytes;
    return static_cast<bool>(Out.flush());
}

// The user's own table, where the shortcut's Kivrel looks for it.
std::wstring UserFolder() { return KnownFolder(FOLDERID_RoamingAppData) + L"\\Kivrel"; }
const std::string UserTable = Sjis(
    u8"<root0>\r\n<入力>\r\n"
    u8"<入力0><識別子>わたしの表</識別子><send_key><key_1>a</key_1></send_key></入力0>\r\n"
    u8"</入力>\r\n</root0>\r\n");

void RemoveUserTable() {
    ::DeleteFileW((UserFolder() + L"\\data\\KeyTable2.ini").c_str());
    ::RemoveDirectoryW((UserFolder() + L"\\data").c_str());
    ::RemoveDirectoryW(UserFolder().c_str());
}

class Installer : public ::testing::TestWithParam<TMode> {
protected:
    void SetUp() override {
        ASSERT_FALSE(M.Base.empty() || M.Programs.empty()) << "no known folders";
        // What a run stopped half-way left, in either mode, goes first.
        for (HKEY Hive : {M.Hive, M.OtherHive})
            if (const std::wstring Left = UninstallValue(Hive, L"QuietUninstallString"); !Left.empty()) {
                RunToEnd(Left);
                WaitFor([&] { return !HasUninstallKey(Hive); }, 30s);
            }
        RemoveKeptTable();
        RemoveUserTable();
        ASSERT_FALSE(Exists(Dir) || Exists(Link) || HasUninstallKey(M.Hive))
            << "an earlier install is still there";
    }
    void TearDown() override {
        // A check that stops the test early still leaves the prefix clean.
        const std::wstring Quiet = UninstallValue(M.Hive, L"QuietUninstallString");
        if (!Quiet.empty()) {
            RunToEnd(Quiet);
            WaitFor([&] { return !HasUninstallKey(M.Hive); }, 30s);
        }
        RemoveKeptTable();
        RemoveUserTable();
    }
    // A table the uninstaller kept, and the folder it kept with it.
    void RemoveKeptTable() {
        ::DeleteFileW((Dir + L"\\data\\KeyTable2.ini").c_str());
        ::RemoveDirectoryW((Dir + L"\\data").c_str());
        ::RemoveDirectoryW(Dir.c_str());
    }
    bool Install() { return RunToEnd(L"\"" + GSetup + L"\" /S " + M.Switch) == 0; }
    // The silent uninstall, as Add/Remove Programs runs it: it goes on in a
    // copy of itself, so what it removes is waited for.
    bool Uninstall() {
        const std::wstring Quiet = UninstallValue(M.Hive, L"QuietUninstallString");
        return !Quiet.empty() && RunToEnd(Quiet) == 0 &&
               WaitFor([&] { return !HasUninstallKey(M.Hive); }, 30s);
    }

    const TMode& M = GetParam();
    const std::wstring Dir = M.Base + L"\\" + Title;
    const std::wstring Link = M.Programs + L"\\" + Title + L".lnk";
    const std::wstring EnglishLink = M.Programs + L"\\" + Title + L" (English).lnk";
    const std::wstring Table = Dir + L"\\data\\KeyTable2.ini";
};

TEST_P(Installer, InstallsStartsAsItsShortcutAndUninstallsWhileKivrelRunsWithoutATrace) {
    ASSERT_TRUE(Install()) << "the silent install failed";

    // The files, in the folder of the mode.
    EXPECT_TRUE(Exists(Dir + L"\\Kivrel.exe")) << Utf8(Dir);
    EXPECT_TRUE(Exists(Dir + L"\\kivrel-check.exe"));
    EXPECT_TRUE(Exists(Dir + L"\\Uninstall.exe"));
    EXPECT_EQ(ReadBytes(Table), ReadBytes(GTable)) << "the key table at data\\KeyTable2.ini";

    // Add/Remove Programs: in the mode's hive alone, the icon a plain path.
    EXPECT_EQ(UninstallValue(M.Hive, L"DisplayName"), Title);
    EXPECT_TRUE(SamePath(UninstallValue(M.Hive, L"InstallLocation"), Dir));
    EXPECT_TRUE(SamePath(UninstallValue(M.Hive, L"DisplayIcon"), Dir + L"\\Kivrel.exe,0"))
        << Utf8(UninstallValue(M.Hive, L"DisplayIcon"));
    const std::wstring Quiet = UninstallValue(M.Hive, L"QuietUninstallString");
    EXPECT_NE(Quiet.find(L"Uninstall.exe"), std::wstring::npos) << Utf8(Quiet);
    EXPECT_NE(UninstallValue(M.Hive, L"UninstallString"), L"");
    EXPECT_FALSE(HasUninstallKey(M.OtherHive)) << "written to the other hive as well";

    // The shortcut starts Kivrel.exe in the install folder, where it finds
    // .\data\KeyTable2.ini, unless the user has a table of their own.
    TShortcut Shortcut;
    ASSERT_TRUE(ReadShortcut(Link, Shortcut)) << "no shortcut " << Utf8(Link);
    EXPECT_TRUE(SamePath(Shortcut.Target, Dir + L"\\Kivrel.exe")) << Utf8(Shortcut.Target);
    EXPECT_EQ(Shortcut.Arguments, L"--user-table");
    EXPECT_TRUE(SamePath(Shortcut.WorkingDirectory, Dir)) << Utf8(Shortcut.WorkingDirectory);
    {
        std::unique_ptr<testing::TChildProcess> Process;
        HWND Main = StartAsShortcut(Shortcut, Process, ReadBytes(Table));
        if (Main != nullptr) ::PostMessageW(Main, WM_CLOSE, 0, 0);
        // Ended by its handle if it does not close (exit code 99).
        EXPECT_EQ(Process ? Process->WaitExit(20s).value_or(99) : 99, 0u) << "Kivrel's exit code";
    }
    // The English table's shortcut starts Kivrel in en\, which shows it.
    EXPECT_EQ(ReadBytes(Dir + L"\\en\\data\\KeyTable2.ini"), ReadBytes(GTableEn));
    TShortcut English;
    ASSERT_TRUE(ReadShortcut(EnglishLink, English)) << "no shortcut " << Utf8(EnglishLink);
    EXPECT_TRUE(SamePath(English.Target, Dir + L"\\Kivrel.exe")) << Utf8(English.Target);
    EXPECT_EQ(English.Arguments, L"--user-table");
    EXPECT_TRUE(SamePath(English.WorkingDirectory, Dir + L"\\en")) << Utf8(English.WorkingDirectory);
    {
        std::unique_ptr<testing::TChildProcess> Process;
        HWND Main = StartAsShortcut(English, Process, ReadBytes(GTableEn));
        EXPECT_NE(Main, nullptr) << "the English table was not shown";
        if (Main != nullptr) ::PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_EQ(Process ? Process->WaitExit(20s).value_or(99) : 99, 0u) << "Kivrel's exit code";
    }

    // The user's own table, in their profile: the shortcut's Kivrel shows it.
    ASSERT_TRUE(::CreateDirectoryW(UserFolder().c_str(), nullptr) || Exists(UserFolder()));
    ASSERT_TRUE(::CreateDirectoryW((UserFolder() + L"\\data").c_str(), nullptr) ||
                Exists(UserFolder() + L"\\data"));
    ASSERT_TRUE(WriteBytes(UserFolder() + L"\\data\\KeyTable2.ini", UserTable));
    std::unique_ptr<testing::TChildProcess> Running;
    ASSERT_NE(StartAsShortcut(Shortcut, Running, UserTable), nullptr);

    // Uninstalled while that Kivrel runs: it is closed first (silently: the
    // question's default), then everything goes.
    ASSERT_TRUE(Uninstall()) << "the silent uninstall failed; Kivrel "
                             << (Running->Ended() ? "ended" : "still runs");
    EXPECT_EQ(Running->WaitExit(20s).value_or(99), 0u) << "Kivrel was not closed";
    EXPECT_TRUE(WaitFor([&] { return !Exists(Dir) && !Exists(Link) && !Exists(EnglishLink); }, 30s))
        << "left behind: " << (Exists(Dir + L"\\Kivrel.exe") ? "Kivrel.exe " : "")
        << (Exists(Dir) ? "the folder " : "") << (Exists(Link) ? "the shortcut " : "")
        << (Exists(EnglishLink) ? "the English shortcut" : "");
    // The user's table is theirs.
    EXPECT_EQ(ReadBytes(UserFolder() + L"\\data\\KeyTable2.ini"), UserTable);
}

TEST_P(Installer, ReinstallKeepsAnEditedTableAndUpdatesOnlyTheShippedOne) {
    const std::string Shipped = ReadBytes(GTable);
    ASSERT_TRUE(Install());
    const std::wstring Default = Dir + L"\\data\\KeyTable2.default.ini";
    EXPECT_EQ(ReadBytes(Default), Shipped) << "no record of the shipped table";

    // As an earlier version left it: its own shipped table, unedited.
    const std::string Older = Shipped + "\r\n";
    ASSERT_TRUE(WriteBytes(Table, Older) && WriteBytes(Default, Older));
    ASSERT_TRUE(Install());
    EXPECT_EQ(ReadBytes(Table), Shipped) << "an unedited table was not updated";

    // Edited by the user: kept, by a reinstall and by the uninstall.
    const std::string Edited = UserTable;
    ASSERT_TRUE(WriteBytes(Table, Edited));
    ASSERT_TRUE(Install());
    EXPECT_EQ(ReadBytes(Table), Edited) << "the reinstall overwrote the edited table";
    EXPECT_EQ(ReadBytes(Default), Shipped);
    ASSERT_TRUE(Uninstall());
    EXPECT_TRUE(WaitFor([&] { return !Exists(Dir + L"\\Uninstall.exe") && !Exists(Link); }, 30s));
    EXPECT_EQ(ReadBytes(Table), Edited) << "the uninstall removed the edited table";
    EXPECT_FALSE(Exists(Dir + L"\\Kivrel.exe") || Exists(Default) || Exists(Dir + L"\\kivrel-check.exe"));
}

TEST_P(Installer, AnUninstallThatCannotRemoveKivrelFailsAndKeepsEverything) {
    ASSERT_TRUE(Install());
    const std::wstring Exe = Dir + L"\\Kivrel.exe";
    // Held open without delete sharing, as a running program's image is.
    HANDLE Held = ::CreateFileW(Exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Held, INVALID_HANDLE_VALUE);
    // In place (_?=), so its own exit code is the answer.
    const std::wstring Quiet = UninstallValue(M.Hive, L"QuietUninstallString");
    const DWORD Code = RunToEnd(Quiet + L" _?=" + Dir);
    ::CloseHandle(Held);
    EXPECT_EQ(Code, 2u) << "reported as success";
    EXPECT_TRUE(Exists(Exe));
    EXPECT_TRUE(Exists(Link));
    EXPECT_EQ(ReadBytes(Table), ReadBytes(GTable));
    EXPECT_TRUE(HasUninstallKey(M.Hive)) << "the uninstall entry is gone";
    // Once free, the same entry removes it.
    ASSERT_TRUE(Uninstall());
    EXPECT_TRUE(WaitFor([&] { return !Exists(Dir) && !Exists(Link); }, 30s));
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
        if (A.rfind("--table-en=", 0) == 0) kivrel::GTableEn = kivrel::WindowsPath(A.substr(11));
    }
    if (kivrel::GSetup.empty() || kivrel::GTable.empty() || kivrel::GTableEn.empty()) {
        std::fputs("usage: kivrel_win32_installer_test --setup=PATH --table=PATH --table-en=PATH\n",
                   stderr);
        return 2;
    }
    if (!kivrel::testing::HaveDisplay()) {
        std::puts("no DISPLAY: skipped");
        return 0;
    }
    return RUN_ALL_TESTS();
}
