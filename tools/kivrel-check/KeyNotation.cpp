/*
 * Turns one written keystroke into a TSourceKey and strokes back into text. Parsing first tries
 * the text as one character of one code page 932 byte; failing that, it splits at '+' into
 * modifiers and a key, which is a vk: number or a name looked up in a fixed table. A character
 * stays a character until StrokeOf asks a layout which stroke types it, while a key already holds
 * its stroke. For the way back, TCharacterKeys inverts a layout once so that strokes can be shown
 * as characters, with names and raw codes as the fallback.
 */
#include "tools/kivrel-check/KeyNotation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "keyboard/UnitVK.h"
#include "keytable/KeyTableGrammar.h"
#include "tools/kivrel-check/CheckIo.h"

namespace kivrel::check {

namespace {

// The keys a source may name. Letters and digits are named only after a
// modifier ("Ctrl+C"): alone, one character is the character.
struct TKeyName {
    const char* Name;
    int32_t Code;
};
// Lookups run from the top, so order matters where a code has two names: both Enter and Return are
// read, but Enter is written because it stands first.
constexpr TKeyName KeyNames[] = {
    {"BackSpace", VK_BACK},   {"Back", VK_BACK},         {"Tab", VK_TAB},
    {"Enter", VK_RETURN},     {"Return", VK_RETURN},     {"Pause", 0x13},
    {"CapsLock", 0x14},       {"Kanji", VK_KANJI},       {"Esc", VK_ESCAPE},
    {"Escape", VK_ESCAPE},    {"Convert", 0x1C},         {"NonConvert", 0x1D},
    {"Space", VK_SPACE},      {"PageUp", VK_PRIOR},      {"PageDown", VK_NEXT},
    {"End", VK_END},          {"Home", VK_HOME},         {"Left", VK_LEFT},
    {"Up", VK_UP},            {"Right", VK_RIGHT},       {"Down", VK_DOWN},
    {"PrintScreen", 0x2C},    {"Insert", VK_INSERT},     {"Delete", VK_DELETE},
    {"Del", VK_DELETE},
};
constexpr int32_t VK_F1 = 0x70;

// Compares without regard to ASCII case. The casts are needed because std::tolower is undefined
// for negative char values, which bytes of UTF-8 text can be.
bool SameName(std::string_view A, std::string_view B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

// The code of a key name; -1000 for none. Letters and digits with Single.
int32_t CodeOfName(std::string_view Name, bool Single) {
    for (const TKeyName& K : KeyNames)
        if (SameName(Name, K.Name)) return K.Code;
    // A letter is folded to upper case because its key code is the capital: "Ctrl+c" and "Ctrl+C"
    // both give 67.
    if (Name.size() == 1 && Single) {
        const char C = static_cast<char>(std::toupper(static_cast<unsigned char>(Name[0])));
        if ((C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) return C;
    }
    // F1 to F24 map to 0x70 to 0x87, so "F5" gives 0x74. The whole rest must be a number: "F5x",
    // "F0" and "F25" are no key.
    if (Name.size() >= 2 && Name.size() <= 3 && (Name[0] == 'F' || Name[0] == 'f')) {
        int N = 0;
        const auto R = std::from_chars(Name.data() + 1, Name.data() + Name.size(), N);
        if (R.ec == std::errc() && R.ptr == Name.data() + Name.size() && N >= 1 && N <= 24)
            return VK_F1 + N - 1;
    }
    // Lies below -99, the least code vk: accepts, so it cannot be mistaken for a real one.
    return -1000;
}

// The name that a code is written with; empty for none.
std::string NameOfCode(int32_t Code) {
    for (const TKeyName& K : KeyNames)
        if (K.Code == Code) return K.Name;  // the first name is the one written
    if ((Code >= 'A' && Code <= 'Z') || (Code >= '0' && Code <= '9')) return std::string(1, static_cast<char>(Code));
    if (Code >= VK_F1 && Code < VK_F1 + 24) return "F" + std::to_string(Code - VK_F1 + 1);
    return {};
}

// Builds the map key for a stroke, such as "65SC" for code 65 with Shift and Ctrl. The fixed order
// of the letters gives equal strokes equal text.
std::string Encoded(const TKeyStroke& S) {
    return std::to_string(S.VirtualKey) + (S.Shift ? "S" : "") + (S.Ctrl ? "C" : "") +
           (S.Alt ? "A" : "") + (S.Kana ? "K" : "");
}

std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

}  // namespace

TSourceKey ParseKeyNotation(const std::string& Text, TSourcePlace Place) {
    TSourceKey Key;
    Key.Place = Place;
    if (Text.empty()) throw ESourceError("an empty keystroke (for the code 0 write vk:0)", Place);
    std::string Bytes;
    try {
        Bytes = Utf8ToCp932Exactly(Text);
    } catch (const std::runtime_error&) {
        Bytes.clear();  // a character code page 932 lacks: named below when no key name fits
    }
    // Counts code page bytes, not UTF-8 bytes: "ｱ" is three in UTF-8 but one here. Coming before
    // the split, this also takes a lone "+" as a character.
    if (Bytes.size() == 1) {
        if (Bytes[0] == '\r' || Bytes[0] == '\n' || Bytes[0] == '\0')
            throw ESourceError("a line break or NUL cannot be a keystroke character (write Enter)",
                               Place);
        Key.IsChar = true;
        Key.Char = Bytes[0];
        return Key;
    }
    // Modifiers, then the key: "Shift+Ctrl+A", "Alt+vk:300".
    std::vector<std::string> Parts;
    // Leaves at least one part, so Parts.back() below exists. "Shift+" gives "Shift" and an empty
    // name, which ends as an unknown key.
    for (size_t From = 0;;) {
        const size_t Plus = Text.find('+', From);
        Parts.push_back(Text.substr(From, Plus == std::string::npos ? std::string::npos : Plus - From));
        if (Plus == std::string::npos) break;
        From = Plus + 1;
    }
    // The last part is the key and is left out. Modifiers may come in any order, and a repeated
    // one changes nothing.
    for (size_t I = 0; I + 1 < Parts.size(); ++I) {
        const std::string& M = Parts[I];
        if (SameName(M, "Shift"))
            Key.Stroke.Shift = true;
        else if (SameName(M, "Ctrl") || SameName(M, "Control"))
            Key.Stroke.Ctrl = true;
        else if (SameName(M, "Alt"))
            Key.Stroke.Alt = true;
        else if (SameName(M, "Kana"))
            Key.Stroke.Kana = true;
        else
            throw ESourceError("unknown modifier " + Quoted(M) + " in " + Quoted(Text) +
                                   " (Shift, Ctrl, Alt, Kana)",
                               Place);
    }
    const std::string& Name = Parts.back();
    if (Name.size() > 3 && SameName(Name.substr(0, 3), "vk:")) {
        int32_t Code = 0;
        const char* First = Name.data() + 3;
        const char* Last = Name.data() + Name.size();
        const auto R = std::from_chars(First, Last, Code);
        // Checking the end pointer refuses trailing text: "vk:0x41" would otherwise be read as 0.
        if (R.ec != std::errc() || R.ptr != Last)
            throw ESourceError("no number in " + Quoted(Text) + " (vk: takes a decimal code)", Place);
        if (Code < -99 || Code > 999)
            throw ESourceError("the code in " + Quoted(Text) +
                                   " lies outside -99 to 999, what a key table holds in its three places",
                               Place);
        Key.Stroke.VirtualKey = Code;
        return Key;
    }
    // A lone letter or digit was already taken as a character above, so Single is set only after a
    // modifier.
    const int32_t Code = CodeOfName(Name, Parts.size() > 1);
    if (Code != -1000) {
        Key.Stroke.VirtualKey = Code;
        return Key;
    }
    if (Parts.size() == 1 && Bytes.empty())
        throw ESourceError("code page 932 has no " + LackingCharacter(Text), Place);
    // The test of the first byte keeps ASCII text such as "ab", also two bytes, out of this
    // message.
    if (Parts.size() == 1 && Bytes.size() == 2 && Text.size() > 1 &&
        static_cast<unsigned char>(Text[0]) >= 0x80)
        throw ESourceError(Quoted(Text) +
                               " takes two bytes in code page 932; a keystroke character takes one "
                               "(type kana as romaji: text: ka)",
                           Place);
    // Ctrl-C, Shift-Tab: modifiers joined with '-', not '+'.
    if (const size_t Dash = Name.rfind('-'); Dash != std::string::npos && Dash > 0 && Dash + 1 < Name.size()) {
        // Builds the suggested spelling: "Ctrl-Alt-C" becomes "Ctrl+Alt+C". If a part before the
        // last dash is no modifier, as in "Page-Up", the general message below is used.
        std::string Plus = Name;
        bool Modifiers = true;
        for (size_t From = 0; From < Dash;) {
            const size_t To = Name.find('-', From);
            const std::string_view M = std::string_view(Name).substr(From, To - From);
            Modifiers = Modifiers && (SameName(M, "Shift") || SameName(M, "Ctrl") || SameName(M, "Control") ||
                                      SameName(M, "Alt") || SameName(M, "Kana"));
            Plus[To] = '+';
            From = To + 1;
        }
        if (Modifiers)
            throw ESourceError("unknown key " + Quoted(Name) + ": join modifiers with +, as in " +
                                   Quoted(Text.substr(0, Text.size() - Name.size()) + Plus),
                               Place);
    }
    throw ESourceError("unknown key " + Quoted(Name) +
                           (Parts.size() == 1 ? " (for characters one by one write text: " + Text + ")"
                                              : std::string()),
                       Place);
}

std::optional<TKeyStroke> StrokeOfChar(TBuiltinLayout Layout, char Ch) {
    // As CharToKey reads the layout's answer.
    const int16_t Answer = BuiltinVkKeyScan(Layout, Ch);
    // A negative answer means the layout has no key for Ch; it must be caught before the bits are
    // read.
    if (Answer < 0) return std::nullopt;
    const auto Bits = static_cast<uint16_t>(Answer);
    // The low byte is the key code and the next four bits are the modifiers: 0x141 is code 65 with
    // Shift.
    return TKeyStroke{Bits & 0xFF, (Bits & 0x100) != 0, (Bits & 0x200) != 0, (Bits & 0x400) != 0,
                      (Bits & 0x800) != 0};
}

std::optional<TKeyStroke> StrokeOf(const TSourceKey& Key, TBuiltinLayout Layout) {
    return Key.IsChar ? StrokeOfChar(Layout, Key.Char) : std::optional<TKeyStroke>(Key.Stroke);
}

TCharacterKeys::TCharacterKeys(TBuiltinLayout Layout) {
    // emplace keeps the first entry, so if two characters share a stroke, the one with the lower
    // code wins.
    for (int C = 0x21; C <= 0x7E; ++C)
        if (const auto S = StrokeOfChar(Layout, static_cast<char>(C)))
            FChars.emplace(Encoded(*S), static_cast<char>(C));
}

char TCharacterKeys::CharacterOf(const TKeyStroke& Stroke) const {
    const auto It = FChars.find(Encoded(Stroke));
    return It == FChars.end() ? 0 : It->second;
}

// The result depends on the layout behind Chars; KeyName does not.
std::string KeyNotationOf(const TKeyStroke& Stroke, const TCharacterKeys& Chars) {
    if (const char C = Chars.CharacterOf(Stroke)) return std::string(1, C);
    return KeyName(Stroke);
}

std::string KeyName(const TKeyStroke& Stroke) {
    std::string Mods = std::string(Stroke.Shift ? "Shift+" : "") + (Stroke.Ctrl ? "Ctrl+" : "") +
                       (Stroke.Alt ? "Alt+" : "") + (Stroke.Kana ? "Kana+" : "");
    const std::string Name = NameOfCode(Stroke.VirtualKey);
    // Alone, a letter or digit would read as the character.
    if (!Name.empty() && (Name.size() > 1 || !Mods.empty())) return Mods + Name;
    // Code 65 without modifiers becomes "vk:65", since "A" would be parsed as a character; with
    // Shift it is "Shift+A".
    return Mods + "vk:" + std::to_string(Stroke.VirtualKey);
}

// Needs no layout: a character is passed on as it is, not resolved to a stroke.
std::string KeySpecOf(const TSourceKey& Key) {
    return Key.IsChar ? grammar::KeySpecOfChar(Key.Char) : grammar::KeySpecOfCode(Key.Stroke);
}

}  // namespace kivrel::check
