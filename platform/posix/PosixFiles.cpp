#include "platform/posix/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/PosixHandles.h"
#include "ui/forms/FileReader.h"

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
        const TPieceEnd Piece = AppendPiece(R.Bytes, {Buffer, static_cast<size_t>(N)},
                                            End == TReadEnd::FirstNul, MaxBytes);
        if (Piece == TPieceEnd::TooLarge) return {{}, EFBIG};
        if (Piece == TPieceEnd::Ended) break;
    }
    return R;
}

}  // namespace kivrel
