#include "platform/posix/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/PosixHandles.h"

namespace kivrel {

TFileBytes ReadRegularFile(const std::string& Path, TReadEnd End, size_t MaxBytes, bool ReadLock) {
    TFileBytes R;
    // O_NONBLOCK: an open of a FIFO waits for a writer otherwise, and
    // restarts after every signal.
    const TUniqueFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!Fd) return {{}, errno};
    struct stat St {};
    if (fstat(Fd.Get(), &St) != 0) return {{}, errno};
    if (S_ISDIR(St.st_mode)) return {{}, EISDIR};
    if (!S_ISREG(St.st_mode)) return {{}, ENODEV};
    if (ReadLock) {
        struct flock Lock {};
        Lock.l_type = F_RDLCK;
        Lock.l_whence = SEEK_SET;
        if (fcntl(Fd.Get(), F_SETLK, &Lock) != 0) return {{}, errno};
    }
    char Buffer[65536];
    for (;;) {
        const ssize_t N = read(Fd.Get(), Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) return {{}, errno};
        if (N == 0) break;
        auto Take = static_cast<size_t>(N);
        const void* Nul = End == TReadEnd::FirstNul ? std::memchr(Buffer, 0, Take) : nullptr;
        if (Nul != nullptr) Take = static_cast<size_t>(static_cast<const char*>(Nul) - Buffer) + 1;
        if (Take > MaxBytes - R.Bytes.size()) return {{}, EFBIG};
        R.Bytes.append(Buffer, Take);
        if (Nul != nullptr) break;
    }
    return R;
}

}  // namespace kivrel
