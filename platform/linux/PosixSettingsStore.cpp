/*
 * Keeps one settings text in a file whose path is fixed at construction and used by both loading
 * and saving. Loading gives the empty text when there is no path or the file cannot be opened, is
 * not regular or is too large. Saving completes a sibling file first, so a failed write leaves the
 * previous settings in place.
 */
#include "platform/linux/PosixSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/PosixHandles.h"

namespace kivrel {

namespace {

// Makes Dir and its missing parents; true when it is a folder afterwards.
bool MakeFolders(const std::string& Dir) {
    if (Dir.empty()) return false;
    struct stat St{};
    if (::stat(Dir.c_str(), &St) == 0) return S_ISDIR(St.st_mode);
    const size_t Slash = Dir.find_last_of('/');
    // Parents come first because mkdir makes one level only: with just /home/u present,
    // /home/u/.config/kivrel recurses twice, then makes .config and kivrel on the way back.
    if (Slash != std::string::npos && Slash > 0 && !MakeFolders(Dir.substr(0, Slash))) return false;
    return ::mkdir(Dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

TPosixSettingsStore::TPosixSettingsStore() {
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    if (Config != nullptr && Config[0] == '/') {
        FPath = std::string(Config) + "/kivrel/kivrel.conf";
        return;
    }
    const char* Home = std::getenv("HOME");
    if (Home != nullptr && Home[0] == '/') FPath = std::string(Home) + "/.config/kivrel/kivrel.conf";
}

std::string TPosixSettingsStore::Load() {
    if (FPath.empty()) return {};
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open; fstat then judges the very
    // file that was opened.
    const TUniqueFd Fd(::open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat St{};
    if (!Fd || ::fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) ||
        St.st_size > static_cast<off_t>(MaxSettingsBytes))
        return {};
    std::string Text(static_cast<size_t>(St.st_size), '\0');
    size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = ::read(Fd.Get(), Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += static_cast<size_t>(N);
    }
    // The file may have shrunk since fstat; the unread tail of zero bytes is dropped.
    Text.resize(Done);
    return Text;
}

bool TPosixSettingsStore::Save(std::string_view Text) {
    if (FPath.empty() || !MakeFolders(FPath.substr(0, FPath.find_last_of('/')))) return false;
    const std::string Temporary = FPath + ".tmp-" + std::to_string(::getpid());
    bool Written = false;
    {
        const TUniqueFd Fd(
            ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!Fd) return false;
        size_t Done = 0;
        while (Done < Text.size()) {
            const ssize_t N = ::write(Fd.Get(), Text.data() + Done, Text.size() - Done);
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) break;
            Done += static_cast<size_t>(N);
        }
        Written = Done == Text.size() && ::fsync(Fd.Get()) == 0;
    }
    // Both names lie in one folder, so the rename replaces the old file in a single step.
    if (Written && ::rename(Temporary.c_str(), FPath.c_str()) == 0) return true;
    ::unlink(Temporary.c_str());
    return false;
}

}  // namespace kivrel
