/*
 * Loads and saves the settings as one block of bytes, without looking into them. The constructor
 * settles the path once, and an empty FPath turns Load into an empty text and Save into false.
 * Save writes a temporary file and renames it, so a failed write leaves the earlier settings in
 * place.
 */
#include "platform/win32/Win32Settings.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win32/Win32Handles.h"

namespace kivrel {

TWin32SettingsStore::TWin32SettingsStore() {
    // APPDATA first: what the user's environment says, also for a test's
    // own folder; the shell's answer where it is missing.
    wchar_t Buffer[MAX_PATH + 1] = {};
    std::wstring Base;
    const DWORD N = ::GetEnvironmentVariableW(L"APPDATA", Buffer, MAX_PATH);
    // N is the length without the terminator, or the size needed when the buffer is too small; a
    // value too long therefore falls to the shell as well.
    if (N > 0 && N < MAX_PATH)
        Base = Buffer;
    else if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                          Buffer)))
        Base = Buffer;
    if (Base.empty()) return;
    if (Base.back() == L'\\') Base.pop_back();
    FFolder = Base + L"\\Kivrel";
    FPath = FFolder + L"\\Kivrel.ini";
}

std::string TWin32SettingsStore::Load() {
    if (FPath.empty()) return {};
    const TUniqueHandle File =
        OwnHandle(::CreateFileW(FPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER Size{};
    // The size is checked before anything is allocated, which also bounds the cast to DWORD below.
    if (!File || !::GetFileSizeEx(File.get(), &Size) || Size.QuadPart < 0 ||
        Size.QuadPart > static_cast<LONGLONG>(MaxSettingsBytes))
        return {};
    std::string Text(static_cast<size_t>(Size.QuadPart), '\0');
    DWORD Read = 0;
    if (!Text.empty() &&
        !::ReadFile(File.get(), Text.data(), static_cast<DWORD>(Text.size()), &Read, nullptr))
        return {};
    // Cuts the text to the bytes really read, should the file have become shorter since its size
    // was taken.
    Text.resize(Read);
    return Text;
}

bool TWin32SettingsStore::Save(std::string_view Text) {
    if (FPath.empty()) return false;
    // Makes only the last folder of the path; a missing parent is a failure.
    if (!::CreateDirectoryW(FFolder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const std::wstring Temporary = FPath + L".tmp";
    bool Written = false;
    {
        // Opened without sharing, so the handle must be closed by the end of this block or the
        // move below would fail.
        const TUniqueHandle File = OwnHandle(::CreateFileW(
            Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!File) return false;
        DWORD Done = 0;
        Written = ::WriteFile(File.get(), Text.data(), static_cast<DWORD>(Text.size()), &Done,
                              nullptr) &&
                  Done == Text.size() && ::FlushFileBuffers(File.get());
    }
    if (Written && ::MoveFileExW(Temporary.c_str(), FPath.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(Temporary.c_str());
    return false;
}

}  // namespace kivrel
