#include "keyboard/BuiltinLayouts.h"

#include <array>

namespace kivrel {

namespace {

constexpr int16_t None = -1;
constexpr int16_t S = 0x0100;  // Shift
constexpr int16_t C = 0x0200;  // Ctrl
constexpr int16_t K = 0x0800;  // kana shift state

// Virtual keys of the punctuation keys, named by their place.
constexpr int16_t OEM_1 = 0xBA, OEM_PLUS = 0xBB, OEM_COMMA = 0xBC, OEM_MINUS = 0xBD,
                  OEM_PERIOD = 0xBE, OEM_2 = 0xBF, OEM_3 = 0xC0, OEM_4 = 0xDB, OEM_5 = 0xDC,
                  OEM_6 = 0xDD, OEM_7 = 0xDE, OEM_102 = 0xE2;

using TTable = std::array<int16_t, 256>;

// What both layouts share: letters, digits, space and the control
// characters that a key (or Ctrl with a key) types.
void FillCommon(TTable& T) {
    T.fill(None);
    for (int Ch = 'a'; Ch <= 'z'; ++Ch) T[Ch] = static_cast<int16_t>(Ch - 'a' + 'A');
    for (int Ch = 'A'; Ch <= 'Z'; ++Ch) T[Ch] = static_cast<int16_t>(S | Ch);
    for (int Ch = '0'; Ch <= '9'; ++Ch) T[Ch] = static_cast<int16_t>(Ch);
    T[' '] = 0x20;
    for (int Ch = 1; Ch <= 26; ++Ch) T[Ch] = static_cast<int16_t>(C | ('A' + Ch - 1));
    T[0x08] = 0x08;  // BackSpace
    T[0x09] = 0x09;  // Tab
    T[0x0A] = C | 0x0D;  // Ctrl+Enter
    T[0x0D] = 0x0D;  // Enter
    T[0x1B] = 0x1B;  // Esc
    T[0x7F] = C | 0x08;  // Ctrl+BackSpace
}

TTable MakeUS() {
    TTable T;
    FillCommon(T);
    const struct { char Ch; int16_t Key; } Keys[] = {
        {'!', S | '1'}, {'@', S | '2'}, {'#', S | '3'}, {'$', S | '4'}, {'%', S | '5'},
        {'^', S | '6'}, {'&', S | '7'}, {'*', S | '8'}, {'(', S | '9'}, {')', S | '0'},
        {'-', OEM_MINUS}, {'_', S | OEM_MINUS}, {'=', OEM_PLUS}, {'+', S | OEM_PLUS},
        {'[', OEM_4}, {'{', S | OEM_4}, {']', OEM_6}, {'}', S | OEM_6},
        {'\\', OEM_5}, {'|', S | OEM_5}, {';', OEM_1}, {':', S | OEM_1},
        {'\'', OEM_7}, {'"', S | OEM_7}, {',', OEM_COMMA}, {'<', S | OEM_COMMA},
        {'.', OEM_PERIOD}, {'>', S | OEM_PERIOD}, {'/', OEM_2}, {'?', S | OEM_2},
        {'`', OEM_3}, {'~', S | OEM_3},
        {0x1C, C | OEM_5}, {0x1D, C | OEM_6}, {0x1E, C | S | '6'}, {0x1F, C | S | OEM_MINUS},
    };
    for (const auto& E : Keys) T[static_cast<unsigned char>(E.Ch)] = E.Key;
    return T;
}

TTable MakeJP() {
    TTable T;
    FillCommon(T);
    const struct { char Ch; int16_t Key; } Keys[] = {
        {'!', S | '1'}, {'"', S | '2'}, {'#', S | '3'}, {'$', S | '4'}, {'%', S | '5'},
        {'&', S | '6'}, {'\'', S | '7'}, {'(', S | '8'}, {')', S | '9'},
        {'-', OEM_MINUS}, {'=', S | OEM_MINUS}, {'^', OEM_7}, {'~', S | OEM_7},
        {'\\', OEM_5}, {'|', S | OEM_5}, {'@', OEM_3}, {'`', S | OEM_3},
        {'[', OEM_4}, {'{', S | OEM_4}, {';', OEM_PLUS}, {'+', S | OEM_PLUS},
        {':', OEM_1}, {'*', S | OEM_1}, {']', OEM_6}, {'}', S | OEM_6},
        {',', OEM_COMMA}, {'<', S | OEM_COMMA}, {'.', OEM_PERIOD}, {'>', S | OEM_PERIOD},
        {'/', OEM_2}, {'?', S | OEM_2}, {'_', S | OEM_102},
        {0x1B, 0x1B}, {0x1C, C | OEM_5}, {0x1D, C | OEM_6}, {0x1E, C | S | OEM_7},
        {0x1F, C | S | OEM_102},
    };
    for (const auto& E : Keys) T[static_cast<unsigned char>(E.Ch)] = E.Key;

    // Half-width katakana on the kana layout: 0xA1..0xDF in order, each the
    // key that types it in the kana state, with Shift for the small ones and
    // the shifted punctuation.
    const int16_t Kana[0xDF - 0xA1 + 1] = {
        K | S | OEM_PERIOD,  // A1 ｡
        K | S | OEM_4,       // A2 ｢
        K | S | OEM_6,       // A3 ｣
        K | S | OEM_COMMA,   // A4 ､
        K | S | OEM_2,       // A5 ･
        K | S | '0',         // A6 ｦ
        K | S | '3',         // A7 ｧ
        K | S | 'E',         // A8 ｨ
        K | S | '4',         // A9 ｩ
        K | S | '5',         // AA ｪ
        K | S | '6',         // AB ｫ
        K | S | '7',         // AC ｬ
        K | S | '8',         // AD ｭ
        K | S | '9',         // AE ｮ
        K | S | 'Z',         // AF ｯ
        K | OEM_5,           // B0 ｰ
        K | '3',  K | 'E',  K | '4',  K | '5',  K | '6',       // B1-B5 ｱｲｳｴｵ
        K | 'T',  K | 'G',  K | 'H',  K | OEM_1, K | 'B',      // B6-BA ｶｷｸｹｺ
        K | 'X',  K | 'D',  K | 'R',  K | 'P',  K | 'C',       // BB-BF ｻｼｽｾｿ
        K | 'Q',  K | 'A',  K | 'Z',  K | 'W',  K | 'S',       // C0-C4 ﾀﾁﾂﾃﾄ
        K | 'U',  K | 'I',  K | '1',  K | OEM_COMMA, K | 'K',  // C5-C9 ﾅﾆﾇﾈﾉ
        K | 'F',  K | 'V',  K | '2',  K | OEM_7, K | OEM_MINUS,  // CA-CE ﾊﾋﾌﾍﾎ
        K | 'J',  K | 'N',  K | OEM_6, K | OEM_2, K | 'M',     // CF-D3 ﾏﾐﾑﾒﾓ
        K | '7',  K | '8',  K | '9',                           // D4-D6 ﾔﾕﾖ
        K | 'O',  K | 'L',  K | OEM_PERIOD, K | OEM_PLUS, K | OEM_102,  // D7-DB ﾗﾘﾙﾚﾛ
        K | '0',  K | 'Y',                                     // DC-DD ﾜﾝ
        K | OEM_3, K | OEM_4,                                  // DE-DF ﾞﾟ
    };
    for (int Ch = 0xA1; Ch <= 0xDF; ++Ch) T[Ch] = Kana[Ch - 0xA1];
    return T;
}

const TTable& Table(TBuiltinLayout Layout) {
    static const TTable US = MakeUS();
    static const TTable JP = MakeJP();
    return Layout == TBuiltinLayout::JP106 ? JP : US;
}

}  // namespace

int16_t BuiltinVkKeyScan(TBuiltinLayout Layout, char Ch) noexcept {
    return Table(Layout)[static_cast<unsigned char>(Ch)];
}

std::optional<TBuiltinLayout> BuiltinLayoutByName(std::string_view Name) noexcept {
    if (Name == "us") return TBuiltinLayout::US101;
    if (Name == "jp106") return TBuiltinLayout::JP106;
    return std::nullopt;
}

}  // namespace kivrel
