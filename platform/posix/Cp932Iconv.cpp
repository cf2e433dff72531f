#include "platform/posix/Cp932Iconv.h"

#include <cerrno>
#include <stdexcept>

#include "base/SysUtils.h"
#include "platform/posix/PosixHandles.h"

namespace kivrel {

namespace {

enum class TSource { Cp932, Utf8 };

// The length of the character at In that the converter rejected.
size_t RejectedLength(TSource Source, const char* In, size_t Left) noexcept {
    const auto B = static_cast<unsigned char>(In[0]);
    if (Source == TSource::Cp932) {
        const auto T = Left > 1 ? static_cast<unsigned char>(In[1]) : 0;
        return IsLeadByte(B) && T >= 0x40 && T <= 0xFC && T != 0x7F ? 2 : 1;
    }
    size_t Skip = 1;
    while (Skip < Left && (static_cast<unsigned char>(In[Skip]) & 0xC0) == 0x80) ++Skip;
    return Skip;
}

// Converts Text; each character the converter rejects becomes
// Replacement, or, with Exact, ends the conversion with an error. One
// descriptor per call: cheap next to the text, nothing shared.
std::string Convert(const char* To, const char* From, TSource Source, std::string_view Text,
                    std::string_view Replacement, bool Exact) {
    const TUniqueIconv Cd(To, From);
    if (!Cd.Valid())
        throw std::runtime_error(std::string("iconv cannot convert ") + From + " to " + To);
    std::string Out;
    Out.reserve(Text.size() * 3 / 2 + 4);
    char* In = const_cast<char*>(Text.data());
    size_t InLeft = Text.size();
    char Buffer[256];
    while (InLeft > 0) {
        char* O = Buffer;
        size_t OutLeft = sizeof Buffer;
        const size_t R = iconv(Cd.Get(), &In, &InLeft, &O, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(O - Buffer));
        if (R != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a character cut off at the end.
        if (Exact) throw std::runtime_error(std::string("text not convertible to ") + To);
        Out += Replacement;
        const size_t Skip = RejectedLength(Source, In, InLeft);
        In += Skip;
        InLeft -= Skip;
        iconv(Cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return Out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view Text) {
    return Convert("UTF-8", "CP932", TSource::Cp932, Text, "\xEF\xBF\xBD", false);
}

std::string Utf8ToCp932(std::string_view Text) {
    return Convert("CP932", "UTF-8", TSource::Utf8, Text, "?", false);
}

std::string Utf8ToCp932Exactly(std::string_view Text) {
    return Convert("CP932", "UTF-8", TSource::Utf8, Text, {}, true);
}

}  // namespace kivrel
