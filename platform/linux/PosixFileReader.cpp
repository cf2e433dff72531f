#include "platform/linux/PosixFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "keyboard/SysUtils.h"
#include "platform/linux/Cp932.h"
#include "platform/posix/PosixHandles.h"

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
    const std::string Native = NativePath(Path);
    const TUniqueFd Fd(open(Native.c_str(), O_RDONLY | O_CLOEXEC));
    if (!Fd) throw EFOpenError(Path);
    struct stat St {};
    // Others cannot be kept from writing on this system; a write lock held
    // by another program at least refuses the file, as a share denial
    // would.
    struct flock Lock {};
    Lock.l_type = F_RDLCK;
    Lock.l_whence = SEEK_SET;
    if (fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || fcntl(Fd.Get(), F_SETLK, &Lock) != 0)
        throw EFOpenError(Path);
    std::string Bytes;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = read(Fd.Get(), Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) throw EFOpenError(Path);
        if (N == 0) break;
        Bytes.append(Buffer, static_cast<size_t>(N));
    }
    return Bytes;
}

}  // namespace kivrel
