#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/SysUtils.h"
#include "keyboard/BuiltinLayouts.h"
#include "keyboard/KeyboardUnit.h"
#include "keyboard/UnitVK.h"
#include "tests/support/RecordingKeyboard.h"

using namespace kivrel;

namespace {

// Answer is the layout's reply for a character: the key code in the low byte, the modifiers in the
// high byte.
struct TLookupCase {
    int16_t Answer;
    TKeyStroke Key;
};

class CharToKeyBits : public ::testing::TestWithParam<TLookupCase> {};

TEST_P(CharToKeyBits, ReadTheShiftStateBitByBit) {
    TRecordingKeyboard K([](char) { return GetParam().Answer; });
    TKeyboardScope Scope(K);
    // Starts with all modifiers on, so CharToKey has to clear those the answer lacks and not just
    // set the others.
    TKeyStroke Got{-5, true, true, true, true};
    CharToKey('x', Got.VirtualKey, Got.Shift, Got.Ctrl, Got.Alt, Got.Kana);
    EXPECT_EQ(Got, GetParam().Key);
    EXPECT_EQ(K.Lookups, std::vector<char>{'x'});
}

// In the high byte 1 is Shift, 2 Ctrl, 4 Alt and 8 Kana, so 0x0841 is key 0x41 with Kana alone.
// The bits above these are ignored: 0x7041 gives the plain key.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, CharToKeyBits,
    ::testing::Values(TLookupCase{0x0141, {0x41, true, false, false, false}},
                      TLookupCase{0x0841, {0x41, false, false, false, true}},
                      TLookupCase{0x0F41, {0x41, true, true, true, true}},
                      TLookupCase{0x0241, {0x41, false, true, false, false}},
                      TLookupCase{0x0441, {0x41, false, false, true, false}},
                      TLookupCase{0x1041, {0x41, false, false, false, false}},
                      TLookupCase{0x7041, {0x41, false, false, false, false}},
                      TLookupCase{0x00FF, {0xFF, false, false, false, false}}));

TEST(Keyboard, NegativeAnswerRaisesTheRangeErrorAndWritesNothing) {
    // Both answers have the sign bit set. 0x8041 carries a usable key code in its low byte and is
    // refused all the same.
    for (const int16_t Answer : {int16_t(-1), int16_t(0x8041)}) {
        TRecordingKeyboard K([Answer](char) { return Answer; });
        TKeyboardScope Scope(K);
        // Known values in the outputs show that the error comes before the first write, so a
        // caller's keystroke is never left half changed.
        TKeyStroke Got{7, true, false, true, false};
        try {
            CharToKey('x', Got.VirtualKey, Got.Shift, Got.Ctrl, Got.Alt, Got.Kana);
            FAIL() << "no error for " << Answer;
        } catch (const ERangeError& E) {
            EXPECT_EQ(E.Message(), RangeErrorText);
        }
        EXPECT_EQ(Got, (TKeyStroke{7, true, false, true, false}));
    }
}

// One event as the recording keyboard holds it.
TKeyEvent Down(int Vk) { return {static_cast<uint8_t>(Vk), 0, 0, 0}; }
TKeyEvent Up(int Vk) { return {static_cast<uint8_t>(Vk), 0, KEYEVENTF_KEYUP, 0}; }

TEST(Keyboard, SendKeyFramesTheKeyWithExactlyTheRequestedModifiers) {
    struct TCase {
        TKeyStroke Key;
        std::vector<TKeyEvent> Events;
    };
    // The order is Shift, Ctrl, Kana, Alt, then the key, then the modifiers in reverse. A modifier
    // that is not requested gets a release in front, so one held down by the user does not change
    // the key. The four releases at the end are sent whatever was requested. Codes 0 and 255 are
    // the ends of the accepted range.
    const TCase Cases[] = {
        {{0x41, false, false, false, false},
         {Up(VK_SHIFT), Up(VK_CONTROL), Up(VK_KANA), Up(VK_MENU), Down(0x41), Up(0x41), Up(VK_MENU),
          Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
        {{0x41, true, false, false, true},
         {Down(VK_SHIFT), Up(VK_CONTROL), Down(VK_KANA), Up(VK_MENU), Down(0x41), Up(0x41), Up(VK_MENU),
          Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
        {{0x41, false, true, true, false},
         {Up(VK_SHIFT), Down(VK_CONTROL), Up(VK_KANA), Down(VK_MENU), Down(0x41), Up(0x41), Up(VK_MENU),
          Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
        {{VK_KANJI, false, false, false, false},
         {Up(VK_SHIFT), Up(VK_CONTROL), Up(VK_KANA), Up(VK_MENU), Down(VK_KANJI), Up(VK_KANJI),
          Up(VK_MENU), Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
        {{0, false, false, false, false},
         {Up(VK_SHIFT), Up(VK_CONTROL), Up(VK_KANA), Up(VK_MENU), Down(0), Up(0), Up(VK_MENU),
          Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
        {{255, false, false, false, false},
         {Up(VK_SHIFT), Up(VK_CONTROL), Up(VK_KANA), Up(VK_MENU), Down(255), Up(255), Up(VK_MENU),
          Up(VK_KANA), Up(VK_CONTROL), Up(VK_SHIFT)}},
    };
    for (const TCase& C : Cases) {
        TRecordingKeyboard K;
        TKeyboardScope Scope(K);
        SendKey(C.Key.VirtualKey, C.Key.Shift, C.Key.Ctrl, C.Key.Alt, C.Key.Kana);
        EXPECT_EQ(K.Events, C.Events) << "vk " << C.Key.VirtualKey;
    }
}

TEST(Keyboard, SendKeyOutOfRangeSendsOnlyTheModifiersThenFails) {
    // An event carries the code in one byte, where 256 would turn into 0 and 300 into 44; these
    // codes have to raise the error rather than be cut to another key.
    for (const int32_t Vk : {256, -1, 300, 0x7FFFFFFF}) {
        TRecordingKeyboard K;
        TKeyboardScope Scope(K);
        EXPECT_THROW(SendKey(Vk, true, false, false, false), ERangeError);
        // The two Alt releases stand side by side because the key's press and release, which
        // belong between them, are left out.
        const std::vector<TKeyEvent> Want = {Down(VK_SHIFT), Up(VK_CONTROL), Up(VK_KANA), Up(VK_MENU),
                                             Up(VK_MENU),    Up(VK_KANA),    Up(VK_CONTROL),
                                             Up(VK_SHIFT)};
        EXPECT_EQ(K.Events, Want) << Vk;
    }
}

// A platform keyboard whose event number FailAt (from 1) fails: the event
// is not recorded and the platform's error is thrown.
struct EPlatformKeyFailure : std::runtime_error {
    // A type of its own, so that EXPECT_THROW tells the platform's error from the ERangeError that
    // SendKey raises itself.
    EPlatformKeyFailure() : std::runtime_error("the platform refused a key event") {}
};

class TFailingKeyboard : public TRecordingKeyboard {
public:
    explicit TFailingKeyboard(size_t FailAt) : FFailAt(FailAt) {}
    void KeybdEvent(uint8_t VirtualKey, uint8_t ScanCode, uint32_t Flags, uintptr_t ExtraInfo) override {
        // The refused call is counted too, so exactly one call fails and the later ones are
        // recorded. That lets a test see which releases are still sent after the failure.
        if (++FCalls == FFailAt) throw EPlatformKeyFailure();
        TRecordingKeyboard::KeybdEvent(VirtualKey, ScanCode, Flags, ExtraInfo);
    }

private:
    size_t FFailAt, FCalls = 0;
};

// Any one of the ten events fails: the events before it went out, the key's
// events after a failure up to the key's release are skipped, every release
// from step 7 on is still sent, and the platform's error reaches the caller
// unchanged. Whatever the modifiers, none is left down but one whose own
// release was refused.
TEST(Keyboard, SendKeyReleasesTheModifiersWhenAnyEventFails) {
    for (size_t FailAt = 1; FailAt <= 10; ++FailAt)
        for (unsigned Mods = 0; Mods < 16; ++Mods) {
            // Each bit of Mods is one modifier, so the 16 values cover every combination; 5 is
            // Shift with Alt.
            const bool Shift = Mods & 1, Ctrl = Mods & 2, Alt = Mods & 4, Kana = Mods & 8;
            // The ten events when none fails: indexes 0 to 3 set the modifiers, 4 and 5 are the
            // key, 6 to 9 release the modifiers.
            const std::vector<TKeyEvent> Normal = {
                Shift ? Down(VK_SHIFT) : Up(VK_SHIFT), Ctrl ? Down(VK_CONTROL) : Up(VK_CONTROL),
                Kana ? Down(VK_KANA) : Up(VK_KANA),    Alt ? Down(VK_MENU) : Up(VK_MENU),
                Down(0x41),                             Up(0x41),
                Up(VK_MENU),                            Up(VK_KANA),
                Up(VK_CONTROL),                         Up(VK_SHIFT)};
            std::vector<TKeyEvent> Want(Normal.begin(), Normal.begin() + (FailAt - 1));
            // Sending goes on at index 6, the first final release, or after the refused event if
            // that is later. FailAt 3 gives events 1 and 2, then 7 to 10; FailAt 8 gives all but
            // event 8.
            Want.insert(Want.end(), Normal.begin() + std::max<size_t>(FailAt, 6), Normal.end());

            TFailingKeyboard K(FailAt);
            TKeyboardScope Scope(K);
            EXPECT_THROW(SendKey(0x41, Shift, Ctrl, Alt, Kana), EPlatformKeyFailure)
                << "event " << FailAt << ", modifiers " << Mods;
            EXPECT_EQ(K.Events, Want) << "event " << FailAt << ", modifiers " << Mods;
            // Each key's state is the last event it received.
            std::map<int, bool> IsDown;
            // Later events overwrite earlier ones, so the map ends with the final state of each
            // key.
            for (const TKeyEvent& E : K.Events) IsDown[E.VirtualKey] = !E.IsRelease();
            // From event 7 on the refused event is itself a modifier's final release, so that key
            // may stay down and is left out of the check. -1 matches no key.
            const int Refused = FailAt >= 7 ? Normal[FailAt - 1].VirtualKey : -1;
            for (const int Vk : {VK_SHIFT, VK_CONTROL, VK_KANA, VK_MENU}) {
                if (Vk == Refused) continue;
                EXPECT_FALSE(IsDown[Vk]) << "key " << Vk << " left down; event " << FailAt << ", modifiers " << Mods;
            }
        }
}

struct TLayoutCase {
    TBuiltinLayout Layout;
    char Ch;
    int16_t Answer;
};

class BuiltinLayouts : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(BuiltinLayouts, AnswerAsTheLayoutTypes) {
    const TLayoutCase& C = GetParam();
    // The cast to unsigned char keeps bytes from 0x80 up from printing as negative numbers.
    EXPECT_EQ(BuiltinVkKeyScan(C.Layout, C.Ch), C.Answer)
        << "char 0x" << std::hex << int(static_cast<unsigned char>(C.Ch));
}

constexpr auto US = TBuiltinLayout::US101;
constexpr auto JP = TBuiltinLayout::JP106;

// Answers have the form that CharToKey reads, with -1 for a character the layout cannot type. On
// US '@' is 0x132, Shift with the 2 key, while on JP it is 0xC0 without Shift. The byte 0xB1 gives
// 0x833, Kana with the 3 key, and 0xA7 gives 0x933, the same key with Shift added. 0xA0 and 0xE0
// lie just outside the katakana range.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, BuiltinLayouts,
    ::testing::Values(
        TLayoutCase{US, 'a', 0x41}, TLayoutCase{US, 'A', 0x141}, TLayoutCase{US, '9', 0x39},
        TLayoutCase{US, ' ', 0x20}, TLayoutCase{US, '\r', 0x0D}, TLayoutCase{US, '@', 0x132},
        TLayoutCase{US, '"', 0x1DE}, TLayoutCase{US, ':', 0x1BA}, TLayoutCase{US, '_', 0x1BD},
        TLayoutCase{US, '\\', 0xDC}, TLayoutCase{US, '\x01', 0x241}, TLayoutCase{US, '\xB1', -1},
        TLayoutCase{US, '\x80', -1}, TLayoutCase{US, '\0', -1},
        TLayoutCase{JP, 'a', 0x41}, TLayoutCase{JP, '@', 0xC0}, TLayoutCase{JP, '"', 0x132},
        TLayoutCase{JP, ':', 0xBA}, TLayoutCase{JP, '*', 0x1BA}, TLayoutCase{JP, '_', 0x1E2},
        TLayoutCase{JP, '^', 0xDE}, TLayoutCase{JP, '(', 0x138},
        // Half-width katakana in the kana state; the small ones with Shift.
        TLayoutCase{JP, '\xB1', 0x833},   // ｱ on 3
        TLayoutCase{JP, '\xB6', 0x854},   // ｶ on T
        TLayoutCase{JP, '\xDD', 0x859},   // ﾝ on Y
        TLayoutCase{JP, '\xDB', 0x8E2},   // ﾛ on the key by right Shift
        TLayoutCase{JP, '\xB0', 0x8DC},   // ｰ on the yen key
        TLayoutCase{JP, '\xDE', 0x8C0},   // ﾞ on @
        TLayoutCase{JP, '\xA7', 0x933},   // ｧ Shift+3
        TLayoutCase{JP, '\xAF', 0x95A},   // ｯ Shift+Z
        TLayoutCase{JP, '\xA1', 0x9BE},   // ｡ Shift+.
        TLayoutCase{JP, '\xA0', -1}, TLayoutCase{JP, '\xE0', -1}));

TEST(Keyboard, EveryHalfWidthKatakanaIsTypedInTheKanaStateOnJP106) {
    for (int Ch = 0xA1; Ch <= 0xDF; ++Ch) {
        const int16_t A = BuiltinVkKeyScan(JP, static_cast<char>(Ch));
        // Needed beside the next check: -1 has all its bits set and would pass the test for the
        // Kana bit.
        EXPECT_GT(A, 0) << std::hex << Ch;
        EXPECT_TRUE(A & 0x0800) << std::hex << Ch;
    }
    EXPECT_EQ(BuiltinLayoutByName("us"), US);
    EXPECT_EQ(BuiltinLayoutByName("jp106"), JP);
    // An unknown name gives no layout instead of falling back to one of the two.
    EXPECT_FALSE(BuiltinLayoutByName("de"));
}

TEST(Keyboard, PrintableAsciiIsTypeableOnBothLayouts) {
    // Runs from the space to the tilde; 0x7F is a control character and is left out.
    for (int Ch = 0x20; Ch < 0x7F; ++Ch) {
        EXPECT_GT(BuiltinVkKeyScan(US, static_cast<char>(Ch)), 0) << char(Ch);
        // JP106 types every printable ASCII character.
        EXPECT_GT(BuiltinVkKeyScan(JP, static_cast<char>(Ch)), 0) << char(Ch);
    }
}

}  // namespace
