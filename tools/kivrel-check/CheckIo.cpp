/*
 * Reads files for the checker and turns byte offsets into places that can be shown to a user.
 */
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

TTextPlace PlaceOf(std::string_view Text, size_t Pos) {
    TTextPlace Place{1, 1};
    for (size_t I = 0; I < Pos && I < Text.size();) {
        if (Text[I] == '\n') {
            ++Place.Line;
            Place.Column = 1;
            ++I;
        } else if (Text[I] == '\r') {
            ++I;  // part of the line end
        } else {
            ++Place.Column;
            I += CharWidth(Text, I);
        }
    }
    return Place;
}

}  // namespace kivrel::check
