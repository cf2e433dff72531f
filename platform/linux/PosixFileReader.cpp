#include "platform/linux/PosixFileReader.h"

#include <unistd.h>

#include "keyboard/SysUtils.h"
#include "platform/linux/Cp932.h"
#include "platform/posix/PosixFiles.h"

namespace kivrel {

namespace {

std::string NativePath(std::string_view Path) {
    std::string Native = Cp932ToUtf8(Path);
    for (char& C : Native)
        if (C == '\\') C = '/';
    return Native;
}

}  // namespace

std::string TPosixFileReader::FullPath(std::string_view Path) {
    std::string Native = NativePath(Path);
    if (!Native.starts_with('/')) {
        if (Native.starts_with("./")) Native.erase(0, 2);
        char Here[4096];
        if (getcwd(Here, sizeof Here) == nullptr) return std::string(Path);
        const std::string Dir = Here;
        Native = Dir + (Dir.ends_with('/') ? "" : "/") + Native;
    }
    return Utf8ToCp932(Native);
}

std::string TPosixFileReader::ReadFileDenyWrite(std::string_view Path) {
    // Others cannot be kept from writing on this system; a write lock held
    // by another program at least refuses the file, as a share denial
    // would.
    TFileBytes File = ReadRegularFile(NativePath(Path), TReadEnd::FirstNul, MaxFileBytes, true);
    if (File.Error != 0) throw EFOpenError(Path);
    return std::move(File.Bytes);
}

}  // namespace kivrel
