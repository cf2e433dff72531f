#include "tests/reliability/reference/RefSysUtils.h"

#include <string>

#include "keyboard/SysUtils.h"

namespace kivrel::reference {

bool IsLead(unsigned char B) noexcept {
    // Code page 932's lead bytes: the rows 0x81..0x9F and 0xE0..0xFC.
    static constexpr unsigned char Rows[][2] = {{0x81, 0x9F}, {0xE0, 0xFC}};
    for (const auto& R : Rows)
        if (B >= R[0] && B <= R[1]) return true;
    return false;
}

size_t CharWidth(std::string_view Text, size_t P) noexcept {
    return P + 1 < Text.size() && IsLead(static_cast<unsigned char>(Text[P])) ? 2 : 1;
}

int32_t StrToInt(std::string_view Text) {
    const std::string_view All = Text;
    while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
    int Base = 10;
    for (const std::string_view Prefix : {"0x", "0X", "$", "x", "X"})
        if (Text.substr(0, Prefix.size()) == Prefix) {
            Text.remove_prefix(Prefix.size());
            Base = 16;
            break;
        }
    bool Negative = false;
    if (Base == 10 && !Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty()) throw EConvertError(All);
    // Decimal within int32_t; hex within 32 bits, the top one the sign.
    const int64_t Max = Base == 16 ? 0xFFFFFFFFll : (Negative ? 0x80000000ll : 0x7FFFFFFFll);
    int64_t Value = 0;
    for (const char C : Text) {
        const std::string_view Digits = "0123456789abcdef0123456789ABCDEF";
        const size_t At = Digits.find(C);
        const int D = At == std::string_view::npos ? 99 : static_cast<int>(At % 16);
        if (D >= Base || (Base == 10 && At >= 10)) throw EConvertError(All);
        Value = Value * Base + D;
        if (Value > Max) throw EConvertError(All);
    }
    if (Base == 16) return static_cast<int32_t>(static_cast<uint32_t>(Value));
    return static_cast<int32_t>(Negative ? -Value : Value);
}

TKeyStroke KeyStrokeOf(std::string_view Spec) {
    TKeyStroke Key;
    if (Spec.size() == 1) {
        CharToKey(Spec[0], Key.VirtualKey, Key.Shift, Key.Ctrl, Key.Alt, Key.Kana);
        return Key;
    }
    if (!Spec.empty()) Key.VirtualKey = StrToInt(Spec.substr(0, 3));
    for (const char C : Spec.substr(Spec.size() < 3 ? Spec.size() : 3)) {
        Key.Shift = Key.Shift || C == 'S';
        Key.Ctrl = Key.Ctrl || C == 'C';
        Key.Alt = Key.Alt || C == 'A';
        Key.Kana = Key.Kana || C == 'K';
    }
    return Key;
}

}  // namespace kivrel::reference
