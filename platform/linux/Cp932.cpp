#include "Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kivrel {

namespace {

// One conversion descriptor per call: cheap next to the text work of a
// caption, and nothing to share between threads.
std::string Convert(const char* To, const char* From, std::string_view Text,
                    std::string_view Replacement) {
    iconv_t Cd = iconv_open(To, From);
    if (Cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + From + " to " + To);
    std::string Out;
    Out.reserve(Text.size() * 3 / 2 + 4);
    char* In = const_cast<char*>(Text.data());
    size_t InLeft = Text.size();
    char Buffer[256];
    while (InLeft > 0) {
        char* OutPtr = Buffer;
        size_t OutLeft = sizeof Buffer;
        const size_t R = iconv(Cd, &In, &InLeft, &OutPtr, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
        if (R == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (a character cut off at the end): skip one
            // byte, or the whole UTF-8 sequence.
            Out += Replacement;
            size_t Skip = 1;
            if (std::string_view(From) == "UTF-8")
                while (Skip < InLeft && (static_cast<unsigned char>(In[Skip]) & 0xC0) == 0x80)
                    ++Skip;
            In += Skip;
            InLeft -= Skip;
        }
    }
    iconv_close(Cd);
    return Out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view Text) {
    return Convert("UTF-8", "CP932", Text, "\xEF\xBF\xBD");
}

std::string Utf8ToCp932(std::string_view Text) { return Convert("CP932", "UTF-8", Text, "?"); }

uint32_t KeysymOfCp932Byte(char Ch) noexcept {
    const auto B = static_cast<unsigned char>(Ch);
    if (B >= 0x20 && B <= 0x7E) return B;
    switch (B) {
    case 0x08: return 0xFF08;  // BackSpace
    case 0x09: return 0xFF09;  // Tab
    case 0x0D: return 0xFF0D;  // Return
    case 0x1B: return 0xFF1B;  // Escape
    default: break;
    }
    // kana_fullstop (0x4A1) ... semivoicedsound (0x4DF) follow the code
    // page's order.
    if (B >= 0xA1 && B <= 0xDF) return 0x04A1u + (B - 0xA1u);
    return 0;
}

}  // namespace kivrel
