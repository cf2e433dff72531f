#include "platform/win32/Win32Files.h"

#include "base/SysUtils.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>


#include "platform/win32/Win32Handles.h"

namespace kivrel {

bool SystemReadFilePiece(void* File, void* Buffer, uint32_t Size, uint32_t& Read) {
    DWORD Got = 0;
    const BOOL Done = ::ReadFile(static_cast<HANDLE>(File), Buffer, Size, &Got, nullptr);
    Read = Got;
    return Done != FALSE;
}

std::string TWin32FileReader::FullPath(std::string_view Path) {
    const std::wstring Wide = AnsiToWide(Path);
    const DWORD Size = ::GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
    if (Size == 0) return std::string(Path);
    std::wstring Full(Size, L'\0');
    const DWORD Length = ::GetFullPathNameW(Wide.c_str(), Size, Full.data(), nullptr);
    if (Length == 0 || Length >= Size) return std::string(Path);
    Full.resize(Length);
    return WideToAnsi(Full);
}

std::string TWin32FileReader::ReadFileDenyWrite(std::string_view Path) {
    // Deny write: a file that another program has open for writing is
    // refused, as is one opened later for writing while we read.
    const TUniqueHandle File = OwnHandle(::CreateFileW(AnsiToWide(Path).c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!File) throw EFOpenError(Path);
    // A file on a disk only: not a pipe or a device (CON, COM1) that could
    // keep the read waiting.
    if (::GetFileType(File.get()) != FILE_TYPE_DISK) throw EFOpenError(Path);
    std::string Bytes;
    char Buffer[65536];
    for (;;) {
        uint32_t Read = 0;
        // Only a successful read of nothing is the end: a failure (a disk
        // error, a network share gone) would otherwise load part of the table.
        if (!FReadFilePiece(File.get(), Buffer, sizeof Buffer, Read)) throw EFOpenError(Path);
        if (Read == 0) break;
        // The text ends at its first NUL: the rest is not read.
        const TPieceEnd Piece = AppendPiece(Bytes, {Buffer, Read}, true, MaxFileBytes);
        if (Piece == TPieceEnd::TooLarge) throw EFOpenError(Path);
        if (Piece == TPieceEnd::Ended) break;
    }
    return Bytes;
}

std::wstring EnterUserTableFolder() {
    int Count = 0;
    LPWSTR* Args = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    bool Asked = false;
    for (int I = 1; Args != nullptr && I < Count; ++I)
        if (UserTableSwitch == Args[I]) Asked = true;
    ::LocalFree(Args);
    if (!Asked) return {};
    PWSTR AppData = nullptr;
    std::wstring Folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &AppData)))
        Folder = std::wstring(AppData) + L"\\Kivrel";
    ::CoTaskMemFree(AppData);
    if (Folder.empty()) return {};
    const DWORD Table = ::GetFileAttributesW((Folder + L"\\data\\KeyTable2.ini").c_str());
    if (Table == INVALID_FILE_ATTRIBUTES || (Table & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return ::SetCurrentDirectoryW(Folder.c_str()) ? Folder : std::wstring();
}

}  // namespace kivrel
