// Writing kivrel-check's files on POSIX systems.
#include "tools/kivrel-check/CheckIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/posix/PosixHandles.h"

namespace kivrel::check {

bool WriteFileAtomically(const std::string& Given, std::string_view Bytes, int* Failure) {
    int Why = 0;  // the errno of the step that failed
    // A symbolic link keeps pointing at the file, which is the one replaced.
    struct stat Link {};
    std::error_code Error;
    const std::string Path = lstat(Given.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)
                                 ? std::filesystem::weakly_canonical(Given, Error).string()
                                 : Given;
    if (Error) {
        if (Failure) *Failure = Error.value();
        return false;
    }
    // Past a file size limit a write raises SIGXFSZ, which ends the program
    // by default; ignored, the write fails with EFBIG and is handled here.
    struct sigaction Ignore {}, Before {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGXFSZ, &Ignore, &Before);
    const size_t Slash = Path.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "." : Path.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    std::string Temp = (Slash == std::string::npos ? std::string() : Folder) + "." + Name + ".XXXXXX";
    bool Ok = false;
    if (const TUniqueFd Fd(mkostemp(Temp.data(), O_CLOEXEC)); Fd) {
        // The mode a new file gets (mkostemp makes it 0600), or the old one's.
        struct stat Old {};
        mode_t Mode = 0;
        if (stat(Path.c_str(), &Old) == 0) {
            Mode = Old.st_mode & 07777;
        } else {
            const mode_t Mask = umask(0);
            umask(Mask);
            Mode = 0666 & ~Mask;
        }
        Ok = fchmod(Fd.Get(), Mode) == 0;
        if (!Ok) Why = errno;
        for (size_t Done = 0; Ok && Done < Bytes.size();) {
            const ssize_t N = write(Fd.Get(), Bytes.data() + Done, Bytes.size() - Done);
            if (N < 0 && errno == EINTR) continue;
            Ok = N > 0;
            if (Ok) Done += static_cast<size_t>(N);
            else Why = N < 0 ? errno : ENOSPC;
        }
        if (Ok && fsync(Fd.Get()) != 0) Ok = false, Why = errno;
    } else {
        Why = errno;
        Temp.clear();
    }
    if (Ok && rename(Temp.c_str(), Path.c_str()) != 0) Ok = false, Why = errno;
    if (!Ok && !Temp.empty()) unlink(Temp.c_str());
    if (Ok) {
        // The new name itself lasts once the folder is on disk.
        if (const TUniqueFd Dir(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); Dir) fsync(Dir.Get());
    }
    sigaction(SIGXFSZ, &Before, nullptr);
    if (!Ok && Failure) *Failure = Why;
    return Ok;
}

std::string WriteFailure(const std::string& Path, int Error) {
    std::string Folder = std::filesystem::path(Path).parent_path().string();
    if (Folder.empty()) Folder = ".";
    std::string Why;
    switch (Error) {
        case ENOENT: Why = "the folder " + Folder + " does not exist (make it first: mkdir -p " + Folder + ")"; break;
        case ENOTDIR: Why = "a part of " + Folder + " is no folder"; break;
        case EACCES:
        case EPERM: Why = "no permission to write in the folder " + Folder; break;
        case EROFS: Why = "the folder " + Folder + " is on a read-only file system"; break;
        case ENOSPC: Why = "the disk holding " + Folder + " is full"; break;
        case EDQUOT: Why = "the disk quota for " + Folder + " is used up"; break;
        case EFBIG: Why = "the file would pass the file size limit (ulimit -f)"; break;
        case EISDIR: Why = Path + " is a folder"; break;
        default: Why = std::generic_category().message(Error); break;
    }
    return Path + ": cannot write: " + Why + "; nothing was written";
}

}  // namespace kivrel::check
