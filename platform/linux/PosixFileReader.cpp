#include "platform/linux/PosixFileReader.h"

#include "keyboard/SysUtils.h"
#include "platform/linux/Cp932.h"
#include "platform/posix/PosixFiles.h"

namespace kivrel {

std::string TPosixFileReader::ReadFileDenyWrite(std::string_view Path) {
    std::string Native = Cp932ToUtf8(Path);
    for (char& C : Native)
        if (C == '\\') C = '/';
    // Others cannot be kept from writing on this system; a write lock held
    // by another program at least refuses the file, as a share denial
    // would.
    TFileBytes File = ReadRegularFile(Native, TReadEnd::FirstNul, MaxFileBytes, true);
    if (File.Error != 0) throw EFOpenError(Path);
    return std::move(File.Bytes);
}

}  // namespace kivrel
