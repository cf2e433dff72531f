#include "platform/qt/Cp932.h"

namespace kivrel {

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
