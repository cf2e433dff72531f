// The virtual-key table and the character lookup on compiled keymaps.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "keyboard/BuiltinLayouts.h"
#include "keyboard/SysUtils.h"
#include "platform/linux/Cp932.h"
#include "platform/linux/EvdevKeys.h"
#include "platform/linux/UinputKeyboard.h"
#include "platform/linux/XkbLayout.h"
#include "tests/core/TestText.h"

namespace kivrel {
namespace {

// Checks how Windows virtual-key codes, Linux evdev keys, keymap lookups and code page 932 bytes
// fit together. The first tests pin the fixed code table in both directions; the keymap tests then
// build layouts by name and look characters up in them, one at a time or against the built-in
// Windows layouts through the same table. The last ones cover the failure paths and the byte
// conversions. Each test builds the layouts it needs, so no order between tests matters.
TEST(EvdevKeys, KeyTableCodesPressTheKeysAWindowsUserExpects) {
    const struct { int32_t Vk; int Key; } Cases[] = {
        {13, KEY_ENTER}, {8, KEY_BACKSPACE}, {9, KEY_TAB}, {0x1B, KEY_ESC},
        {65, KEY_A}, {'Z', KEY_Z}, {'0', KEY_0}, {'1', KEY_1}, {0x20, KEY_SPACE},
        {0x10, KEY_LEFTSHIFT}, {0x11, KEY_LEFTCTRL}, {0x12, KEY_LEFTALT},
        {0x15, KEY_KATAKANAHIRAGANA}, {0x19, KEY_ZENKAKUHANKAKU},
        {0x1C, KEY_HENKAN}, {0x1D, KEY_MUHENKAN}, {0x25, KEY_LEFT}, {0x28, KEY_DOWN},
        {0x2E, KEY_DELETE}, {0x70, KEY_F1}, {0x7B, KEY_F12}, {0x60, KEY_KP0},
        {0xBA, KEY_APOSTROPHE}, {0xC0, KEY_LEFTBRACE}, {0xDC, KEY_YEN}, {0xE2, KEY_RO},
        {0xA1, KEY_RIGHTSHIFT},
    };
    for (const auto& C : Cases) EXPECT_EQ(EvdevKeyOfVk(C.Vk), C.Key) << "VK " << C.Vk;
    // -1 and 256 lie just outside the one-byte range, the others inside it without a key. 0 can
    // mean "no key" because it is KEY_RESERVED, which no real key uses.
    for (const int32_t Outside : {-1, 256, 0, 0x07, 0xFF})
        EXPECT_EQ(EvdevKeyOfVk(Outside), 0) << Outside;
}

TEST(EvdevKeys, ReverseGivesTheGenericCodeAndRoundTrips) {
    EXPECT_EQ(VkOfEvdevKey(KEY_LEFTSHIFT), 0x10);  // not VK_LSHIFT
    EXPECT_EQ(VkOfEvdevKey(KEY_LEFTCTRL), 0x11);
    EXPECT_EQ(VkOfEvdevKey(KEY_ZENKAKUHANKAKU), 0x19);
    EXPECT_EQ(VkOfEvdevKey(KEY_GRAVE), 0xF3);
    EXPECT_EQ(VkOfEvdevKey(KEY_RESERVED), -1);
    EXPECT_EQ(VkOfEvdevKey(KEY_MAX + 1), -1);
    int Count = 0;
    const int* Keys = EvdevKeysInUse(Count);
    // An ASSERT, since an empty list would let the loop below pass without checking a thing.
    ASSERT_GT(Count, 100);
    for (int I = 0; I < Count; ++I) {
        // The round trip starts from the key, not from the code: several codes may press one key,
        // so only this direction can be exact.
        EXPECT_EQ(EvdevKeyOfVk(VkOfEvdevKey(Keys[I])), Keys[I]) << Keys[I];
        if (I > 0) {
            // Strictly ascending, which also rules out duplicates.
            EXPECT_LT(Keys[I - 1], Keys[I]);
        }
    }
}

// One lookup: the low byte of Answer is the virtual key, the high byte the shift state (1 Shift, 2
// Ctrl, 4 Alt, 8 kana), and -1 means no key types the byte. 0x933 is thus kana and Shift with the
// "3" key. Ch is unsigned so that bytes such as 0xB1 can be written as they are.
struct TScanCase {
    unsigned char Ch;
    int16_t Answer;
};

void ExpectScans(const TXkbLayout& Layout, std::initializer_list<TScanCase> Cases) {
    for (const auto& C : Cases)
        EXPECT_EQ(Layout.VkKeyScanA(static_cast<char>(C.Ch)), C.Answer)
            << "byte 0x" << std::hex << int(C.Ch);
}

TEST(XkbLayout, UsLettersSymbolsAndControlCodes) {
    const auto Us = TXkbLayout::FromNames("us");
    // Control codes with no key of their own come out as Ctrl combinations: 0x01 is 0x241, Ctrl+A,
    // and a line feed is 0x20D, Ctrl+Enter.
    ExpectScans(*Us, {
        {'a', 0x41}, {'k', 0x4B}, {'A', 0x141}, {'1', 0x31}, {'!', 0x131}, {'@', 0x132},
        {' ', 0x20}, {'-', 0xBD}, {'_', 0x1BD}, {'/', 0xBF}, {'?', 0x1BF},
        {'\r', 0x0D}, {'\t', 0x09}, {0x08, 0x08}, {0x1B, 0x1B}, {'\n', 0x20D}, {0x01, 0x241},
        {0xB1, -1}, {0x82, -1}, {0x80, -1},
    });
    EXPECT_EQ(Us->KanaGroup(), -1);
}

TEST(XkbLayout, JapaneseSymbolsSitOnTheirOwnKeys) {
    const auto Jp = TXkbLayout::FromNames("jp");
    ExpectScans(*Jp, {
        {'a', 0x41}, {'A', 0x141}, {'"', 0x132}, {'@', 0xC0}, {'`', 0x1C0}, {':', 0xBA},
        {'*', 0x1BA}, {'^', 0xDE}, {'=', 0x1BD}, {'_', 0x1E2}, {'\\', 0xDC}, {'[', 0xDB},
    });
}

// The physical key and shift state of a Windows lookup answer: the US
// layout's punctuation codes sit elsewhere than the Japanese ones.
std::pair<int, int> KeyOfAnswer(int16_t Answer, bool UsCodes) {
    // Must come before the split: -1 masked with 0xFF would look like key code 0xFF.
    if (Answer < 0) return {-1, -1};
    const int Vk = Answer & 0xFF;
    int Key = EvdevKeyOfVk(Vk);
    // Replaces the key only for codes that differ. 0xBA is KEY_APOSTROPHE in the shared table but
    // KEY_SEMICOLON on a US keyboard; a code not listed, such as 0xBD, keeps the shared answer.
    if (UsCodes) {
        const struct { int Vk, Key; } Us[] = {
            {0xBA, KEY_SEMICOLON}, {0xBB, KEY_EQUAL}, {0xC0, KEY_GRAVE}, {0xDB, KEY_LEFTBRACE},
            {0xDC, KEY_BACKSLASH}, {0xDD, KEY_RIGHTBRACE}, {0xDE, KEY_APOSTROPHE}};
        for (const auto& U : Us)
            if (U.Vk == Vk) Key = U.Key;
    }
    return {Key, Answer >> 8};
}

TEST(XkbLayout, TypesPrintableAsciiWithTheKeysOfTheWindowsLayouts) {
    const struct { const char* Name; TBuiltinLayout Builtin; bool UsCodes; } Layouts[] = {
        {"us", TBuiltinLayout::US101, true}, {"jp", TBuiltinLayout::JP106, false}};
    for (const auto& L : Layouts) {
        const auto Layout = TXkbLayout::FromNames(L.Name);
        for (int Ch = 0x20; Ch <= 0x7E; ++Ch) {
            const char C = static_cast<char>(Ch);
            // xkeyboard-config's jp also types "~" with Shift+0, a lower key.
            if (L.Builtin == TBuiltinLayout::JP106 && C == '~') {
                EXPECT_EQ(Layout->VkKeyScanA(C), 0x130);
                continue;
            }
            // The keymap's answers use the shared table's codes whatever the layout, hence false
            // even for "us"; only the built-in US answers need the other reading. Comparing keys
            // rather than codes lets the two agree.
            EXPECT_EQ(KeyOfAnswer(Layout->VkKeyScanA(C), false),
                      KeyOfAnswer(BuiltinVkKeyScan(L.Builtin, C), L.UsCodes))
                << L.Name << " '" << C << "'";
        }
    }
}

TEST(XkbLayout, KanaBytesNeedTheKanaGroup) {
    const auto Jp = TXkbLayout::FromNames("jp");
    EXPECT_EQ(Jp->VkKeyScanA('\xB1'), -1);  // no kana group: no key types it

    // Layouts and variants are lists matched by position: the first "jp" has an empty variant, the
    // second is "kana", so the kana group has index 1.
    const auto Kana = TXkbLayout::FromNames("jp,jp", ",kana");
    EXPECT_EQ(Kana->KanaGroup(), 1);
    ExpectScans(*Kana, {
        {0xB1, 0x833},   // ｱ on "3"
        {0xA7, 0x933},   // small ｧ: Shift as well
        {0xC1, 0x841},   // ﾁ on "A"
        {0xDE, 0x8C0},   // dakuten on "@"
        {'a', 0x41},     // the base group still types Latin
    });
}

TEST(XkbLayout, TheJapaneseImeKeysSitWhereTheKeymapPutsThem) {
    // xkeyboard-config gives the kernel's own Hankaku/Zenkaku key no
    // symbol and puts Zenkaku_Hankaku on the key left of "1": the output
    // must look the key up by its symbol.
    const auto Jp = TXkbLayout::FromNames("jp");
    EXPECT_EQ(Jp->BaseKeysym(KEY_ZENKAKUHANKAKU + EvdevToXKeycode), 0u);
    // Keycodes here are evdev codes plus an offset, so the offset is added before comparing. 0 is
    // free to mean "not found", as X keycodes start at 8.
    EXPECT_EQ(Jp->KeyOfKeysym(0xFF2A), static_cast<uint32_t>(KEY_GRAVE + EvdevToXKeycode));
    EXPECT_EQ(Jp->BaseKeysym(KEY_KATAKANAHIRAGANA + EvdevToXKeycode), 0xFF27u);
    EXPECT_EQ(Jp->KeyOfKeysym(0x12345678), 0u);
}

TEST(XkbLayout, AltGrLevelsAreCtrlAndAlt) {
    const auto De = TXkbLayout::FromNames("de");
    // 0x600 is Ctrl (0x200) with Alt (0x400), the way Windows reports AltGr.
    EXPECT_EQ(De->VkKeyScanA('@'), 0x600 | 'Q');  // AltGr+Q
    EXPECT_TRUE(De->HasAltGrLevel(KEY_Q + EvdevToXKeycode));
    // The code follows the key's position, not the letter printed on it.
    EXPECT_EQ(De->VkKeyScanA('z'), 'Y');  // the key where US has Y
    const auto Us = TXkbLayout::FromNames("us");
    EXPECT_FALSE(Us->HasAltGrLevel(KEY_Q + EvdevToXKeycode));
}

TEST(UinputKeyboard, AMissingDeviceSaysWhy) {
    std::string Why;
    // Open reports failure by a null result and a text in Why, whereas an unknown layout name
    // throws.
    EXPECT_EQ(TUinputKeyboard::Open("/nonexistent/uinput", TLayoutNames{"us", ""},
                                    TBuiltinLayout::US101, Why), nullptr);
    EXPECT_NE(Why.find("/nonexistent/uinput"), std::string::npos) << Why;
}

TEST(XkbLayout, UnknownLayoutIsAClearError) {
    EXPECT_THROW(TXkbLayout::FromNames("no-such-layout"), Exception);
}

TEST(Cp932, ConvertsTextAndMarksBadBytes) {
    EXPECT_EQ(Cp932ToUtf8(test::Sj("か行")), "か行");
    EXPECT_EQ(Cp932ToUtf8("\xB1\xB2"), "ｱｲ");
    // Backslash and tilde must stay ASCII; some Shift-JIS converters turn them into a yen sign and
    // an overline.
    EXPECT_EQ(Cp932ToUtf8("a\\~"), "a\\~");
    EXPECT_EQ(Cp932ToUtf8(std::string("a\x82", 2)), "a\xEF\xBF\xBD");  // lead byte at the end
    EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(Cp932, KeysymsOfOneByteCharacters) {
    EXPECT_EQ(KeysymOfCp932Byte('a'), 0x61u);
    EXPECT_EQ(KeysymOfCp932Byte('\r'), 0xFF0Du);
    // Half-width katakana are 0x400 plus the byte; 0xA1 and 0xDF are the two ends of that range.
    EXPECT_EQ(KeysymOfCp932Byte('\xA1'), 0x4A1u);
    EXPECT_EQ(KeysymOfCp932Byte('\xDF'), 0x4DFu);
    // A lead byte is only half a character, so it has no keysym.
    EXPECT_EQ(KeysymOfCp932Byte('\x81'), 0u);
    // No keysym here, although the keymap lookup answers the same byte with Ctrl+A.
    EXPECT_EQ(KeysymOfCp932Byte('\x01'), 0u);
}

}  // namespace
}  // namespace kivrel
