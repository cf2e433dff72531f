// kivrel-check's files on Windows: read bounded, written through a new
// file that replaces the old one, failures as the errno values the
// messages know (CheckIo.cpp), so both systems say the same.
#include "tools/kivrel-check/CheckIo.h"

#include <windows.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>

#include "platform/posix/PosixFiles.h"
#include "ui/forms/FileReader.h"

namespace kivrel {

namespace {

int ErrnoOf(DWORD Error) {
    switch (Error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

struct THandleCloser {
    HANDLE H;
    ~THandleCloser() {
        if (H != INVALID_HANDLE_VALUE) ::CloseHandle(H);
    }
};

}  // namespace

TFileBytes ReadRegularFile(const std::string& Path, TReadEnd End, size_t MaxBytes, bool) {
    const DWORD Attributes = ::GetFileAttributesA(Path.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {{}, EISDIR};
    const THandleCloser File{::CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (File.H == INVALID_HANDLE_VALUE) return {{}, ErrnoOf(::GetLastError())};
    if (::GetFileType(File.H) != FILE_TYPE_DISK) return {{}, ENODEV};
    TFileBytes R;
    char Buffer[65536];
    for (;;) {
        DWORD N = 0;
        if (!::ReadFile(File.H, Buffer, sizeof Buffer, &N, nullptr))
            return {{}, ErrnoOf(::GetLastError())};
        if (N == 0) break;
        const TPieceEnd Piece = AppendPiece(R.Bytes, {Buffer, N}, End == TReadEnd::FirstNul, MaxBytes);
        if (Piece == TPieceEnd::TooLarge) return {{}, EFBIG};
        if (Piece == TPieceEnd::Ended) break;
    }
    return R;
}

namespace check {

bool WriteFileAtomically(const std::string& Path, std::string_view Bytes, int* Failure) {
    const auto Fail = [&](int Why) {
        if (Failure) *Failure = Why;
        return false;
    };
    const DWORD Attributes = ::GetFileAttributesA(Path.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail(EISDIR);
    // The new file beside the old one, so that the move is a rename.
    const std::string Temp = Path + ".kivrel-new";
    bool Ok = false;
    int Why = 0;
    {
        const THandleCloser File{::CreateFileA(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (File.H == INVALID_HANDLE_VALUE) return Fail(ErrnoOf(::GetLastError()));
        Ok = true;
        for (size_t Done = 0; Ok && Done < Bytes.size();) {
            const DWORD Piece = static_cast<DWORD>(std::min<size_t>(Bytes.size() - Done, 1u << 20));
            DWORD N = 0;
            Ok = ::WriteFile(File.H, Bytes.data() + Done, Piece, &N, nullptr) && N > 0;
            if (Ok) Done += N;
            else Why = ErrnoOf(::GetLastError());
        }
        if (Ok && !::FlushFileBuffers(File.H)) Ok = false, Why = ErrnoOf(::GetLastError());
    }
    if (Ok && !::MoveFileExA(Temp.c_str(), Path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Ok = false, Why = ErrnoOf(::GetLastError());
    if (!Ok) {
        ::DeleteFileA(Temp.c_str());
        return Fail(Why);
    }
    return true;
}

std::string WriteFailure(const std::string& Path, int Error) {
    std::string Folder = std::filesystem::path(Path).parent_path().string();
    if (Folder.empty()) Folder = ".";
    std::string Why;
    switch (Error) {
        case ENOENT: Why = "the folder " + Folder + " does not exist (make it first: mkdir " + Folder + ")"; break;
        case ENOTDIR: Why = "a part of " + Folder + " is no folder"; break;
        case EACCES: Why = "no permission to write in the folder " + Folder + ", or the file is in use"; break;
        case EROFS: Why = "the disk holding " + Folder + " is write-protected"; break;
        case ENOSPC: Why = "the disk holding " + Folder + " is full, or the quota is used up"; break;
        case EISDIR: Why = Path + " is a folder"; break;
        default: Why = "the system refused the write"; break;
    }
    return Path + ": cannot write: " + Why + "; nothing was written";
}

}  // namespace check

}  // namespace kivrel
