#include "keytable/KeyTableGrammar.h"

#include <cstdio>

#include "base/SysUtils.h"

namespace kivrel::grammar {

std::string RootTag(size_t N) { return std::string(RootPrefix) + std::to_string(N); }

std::string SlotTag(size_t Direction) {
    return std::string(MenuTag) + static_cast<char>('0' + Direction);
}

std::string KeyTag(size_t K) { return "key_" + std::to_string(K); }

TKeyStroke KeyStrokeOf(std::string_view Spec) {
    TKeyStroke Key;
    if (Spec.size() == 1) {
        CharToKey(Spec[0], Key.VirtualKey, Key.Shift, Key.Ctrl, Key.Alt, Key.Kana);
        return Key;
    }
    Key.VirtualKey = Spec.empty() ? 0 : StrToInt(Spec.substr(0, 3));
    for (size_t I = 3; I < Spec.size(); ++I) {
        switch (Spec[I]) {
            case 'S': Key.Shift = true; break;
            case 'C': Key.Ctrl = true; break;
            case 'A': Key.Alt = true; break;
            case 'K': Key.Kana = true; break;
            default: break;
        }
    }
    return Key;
}

std::string KeySpecOfCode(const TKeyStroke& Stroke) {
    const int32_t V = Stroke.VirtualKey;
    char Code[16];
    if (V < 0)
        std::snprintf(Code, sizeof Code, "-%02d", static_cast<int>(-V));
    else
        std::snprintf(Code, sizeof Code, "%03d", static_cast<int>(V));
    std::string Spec = Code;
    if (Stroke.Shift) Spec += 'S';
    if (Stroke.Ctrl) Spec += 'C';
    if (Stroke.Alt) Spec += 'A';
    if (Stroke.Kana) Spec += 'K';
    return Spec;
}

}  // namespace kivrel::grammar
