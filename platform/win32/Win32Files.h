// Reading whole files on Windows: CreateFileW with read sharing only.
//
// This header leaves <windows.h> out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/forms/FileReader.h"

namespace kivrel {

// Reads up to Size bytes of the open file File (a HANDLE) into Buffer and
// sets Read to their number: false when the system reports a failure, true
// with Read 0 at the end of the file.
using TReadFilePiece =
    std::function<bool(void* File, void* Buffer, uint32_t Size, uint32_t& Read)>;
// The system's ReadFile as a TReadFilePiece.
bool SystemReadFilePiece(void* File, void* Buffer, uint32_t Size, uint32_t& Read);

class TWin32FileReader : public TFileReader {
public:
    // Each piece of a file is read through Read.
    explicit TWin32FileReader(TReadFilePiece Read = SystemReadFilePiece)
        : FReadFilePiece(std::move(Read)) {}

    // A read that fails midway throws EFOpenError(Path), as a file that
    // cannot be opened does: a shortened text is never taken for the file.
    std::string ReadFileDenyWrite(std::string_view Path) override;
    // GetFullPathNameW of Path.
    std::string FullPath(std::string_view Path) override;

private:
    TReadFilePiece FReadFilePiece;
};

// The argument of the Start-menu shortcut: start in the user's own folder.
inline constexpr std::wstring_view UserTableSwitch = L"--user-table";
inline constexpr std::string_view UserTableSwitchUtf8 = "--user-table";

// With UserTableSwitch among the program's arguments, the working directory
// becomes %APPDATA%\Kivrel when data\KeyTable2.ini is there: a table of the
// user's own, in their profile, which needs no rights over the install
// folder. Kivrel still reads .\data\KeyTable2.ini. Returns the folder
// entered; empty when none (the working directory is left as it was).
std::wstring EnterUserTableFolder();

}  // namespace kivrel
