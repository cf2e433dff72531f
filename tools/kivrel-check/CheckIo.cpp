#include "tools/kivrel-check/CheckIo.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "keyboard/SysUtils.h"
#include "keytable/KeyTableText.h"

namespace kivrel::check {

std::string ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw EFOpenError(Path);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();  // in blocks: a key table may be hundreds of megabytes
    return std::move(Bytes).str();
}

std::string LoadKeyTableFile(const std::string& Path) {
    return KeyTableTextFromBytes(ReadFileBytes(Path));
}

}  // namespace kivrel::check
