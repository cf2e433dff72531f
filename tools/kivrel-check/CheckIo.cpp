#include "CheckIo.h"

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "KeyTableText.h"
#include "SysUtils.h"

namespace kivrel::check {

std::string ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw EFOpenError(Path);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string LoadKeyTableFile(const std::string& Path) {
    return KeyTableTextFromBytes(ReadFileBytes(Path));
}

namespace {

// Converts with iconv, replacing each sequence it rejects by Replacement
// and going on one character later.
std::string Convert(const char* To, const char* From, std::string_view Text,
                    std::string_view Replacement, bool Cp932Source) {
    iconv_t Cd = iconv_open(To, From);
    if (Cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert");
    std::string Out;
    char Buffer[256];
    char* In = const_cast<char*>(Text.data());
    size_t InLeft = Text.size();
    while (InLeft > 0) {
        char* O = Buffer;
        size_t OutLeft = sizeof Buffer;
        const size_t R = iconv(Cd, &In, &InLeft, &O, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(O - Buffer));
        if (R != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip one character of the source.
        Out += Replacement;
        size_t Skip = 1;
        if (Cp932Source) {
            // A lead byte takes its second byte along only when that byte
            // could stand second in a character.
            const auto T = InLeft > 1 ? static_cast<unsigned char>(In[1]) : 0;
            if (IsLeadByte(static_cast<unsigned char>(*In)) && T >= 0x40 && T <= 0xFC && T != 0x7F)
                Skip = 2;
        } else {
            const auto B = static_cast<unsigned char>(*In);
            Skip = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
            if (Skip > InLeft) Skip = InLeft;
        }
        In += Skip;
        InLeft -= Skip;
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(Cd);
    return Out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view Text) {
    return Convert("UTF-8", "CP932", Text, "\xEF\xBF\xBD", true);
}

std::string Utf8ToCp932(std::string_view Text) { return Convert("CP932", "UTF-8", Text, "?", false); }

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
            I += IsLeadByte(static_cast<unsigned char>(Text[I])) && I + 1 < Text.size() ? 2 : 1;
        }
    }
    return Place;
}

}  // namespace kivrel::check
