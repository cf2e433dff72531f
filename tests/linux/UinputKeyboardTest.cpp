// What the uinput keyboard writes, read as the desktop reads it: the events
// go through the keyboard's writer into an xkbcommon state of the keymap the
// desktop applies, which tells what a client receives.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/KeyboardUnit.h"
#include "platform/linux/UinputKeyboard.h"
#include "platform/linux/XkbLayout.h"

namespace kivrel {
namespace {

// The desktop's side: the keymap of Layout applied to the events written.
class TClient {
public:
    explicit TClient(const char* Layout) { SetLayout(Layout); }
    void SetLayout(const char* Layout) {
        xkb_rule_names Names{"evdev", "pc105", Layout, "", nullptr};
        xkb_context* C = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_keymap* K = xkb_keymap_new_from_names(C, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        State.reset(xkb_state_new(K));
        xkb_keymap_unref(K);
        xkb_context_unref(C);
    }
    void Take(const input_event* Events, size_t Count) {
        for (size_t I = 0; I < Count; ++I) {
            const input_event& E = Events[I];
            if (E.type != EV_KEY) continue;
            const xkb_keycode_t Key = E.code + 8u;
            if (E.value == 1) {
                Down[E.code] += 1;
                char Text[8] = {};
                xkb_state_key_get_utf8(State.get(), Key, Text, sizeof Text);
                const bool Ctrl = xkb_state_mod_name_is_active(State.get(), XKB_MOD_NAME_CTRL,
                                                               XKB_STATE_MODS_EFFECTIVE) > 0;
                const xkb_keysym_t Sym = xkb_state_key_get_one_sym(State.get(), Key);
                // What a client shows for a key: its character, Ctrl+letter
                // as ^Z, the rest as nothing (modifiers, the IME keys).
                if (Ctrl && Sym >= 'a' && Sym <= 'z')
                    Typed += std::string("^") + static_cast<char>(Sym - 'a' + 'A');
                else if (Text[0] >= 0x20)
                    Typed += Text;
                Syms.push_back(Sym);
                xkb_state_update_key(State.get(), Key, XKB_KEY_DOWN);
            } else if (E.value == 0) {
                Down[E.code] -= 1;
                xkb_state_update_key(State.get(), Key, XKB_KEY_UP);
            }
        }
    }
    // Keys pressed and not released since.
    std::vector<int> Held() const {
        std::vector<int> Keys;
        for (const auto& [Key, N] : Down)
            if (N != 0) Keys.push_back(Key);
        return Keys;
    }
    std::string Typed;
    std::vector<xkb_keysym_t> Syms;

private:
    struct TFree {
        void operator()(xkb_state* S) const { xkb_state_unref(S); }
    };
    std::unique_ptr<xkb_state, TFree> State;
    std::map<int, int> Down;
};

struct TTyping {
    explicit TTyping(const char* Layout)
        : Client(Layout),
          Keyboard([this](const input_event* E, size_t N) { Client.Take(E, N); },
                   TXkbLayout::FromNames(Layout), TBuiltinLayout::US101),
          Scope(Keyboard) {}
    TKeyStroke Look(char Ch) {
        TKeyStroke K;
        CharToKey(Ch, K.VirtualKey, K.Shift, K.Ctrl, K.Alt, K.Kana);
        return K;
    }
    void Type(const TKeyStroke& K) { SendKey(K.VirtualKey, K.Shift, K.Ctrl, K.Alt, K.Kana); }
    void Type(const std::string& Text) {
        for (const char C : Text) Type(Look(C));
    }
    TClient Client;
    TUinputKeyboard Keyboard;
    TKeyboardScope Scope;
};

// A key table's text, its numeric keys and Ctrl+Z, on the layouts whose
// letters, digits and AltGr characters lie elsewhere than on us.
TEST(UinputKeyboard, TypesWhatTheDesktopsKeymapMakesOfIt) {
    const std::string Printable = [] {
        std::string S;
        for (char C = 0x20; C < 0x7F; ++C) S += C;
        return S;
    }();
    const TKeyStroke CtrlZ{'Z', false, true, false, false}, VkZ{'Z'}, VkY{'Y'}, VkA{'A'};
    for (const char* Layout : {"us", "de", "fr", "jp"}) {
        TTyping T(Layout);
        // Every character the keymap types, one at a time.
        std::string Want;
        for (const char C : Printable) {
            if (T.Keyboard.VkKeyScanA(C) < 0) continue;
            T.Type(std::string(1, C));
            Want += C;
        }
        EXPECT_GT(Want.size(), 80u) << Layout;
        EXPECT_EQ(T.Client.Typed, Want) << Layout;
        // The codes of letters mean the letters, as on Windows and XTest.
        T.Client.Typed.clear();
        for (const TKeyStroke& K : {VkZ, VkY, VkA, CtrlZ}) T.Type(K);
        EXPECT_EQ(T.Client.Typed, "zya^Z") << Layout;
        EXPECT_EQ(T.Keyboard.VkKeyScanA('z'), 'Z') << Layout;
        EXPECT_EQ(T.Client.Held(), std::vector<int>{}) << Layout << ": every press released";
    }
}

// The "@" of de is Ctrl+Alt+Q to the table: AltGr+Q, and AltGr goes up
// with the key, at the end of the keystroke and when everything is let go.
TEST(UinputKeyboard, CtrlAltBeforeAnAltGrKeyBecomesAltGrAndGoesUpAgain) {
    TTyping T("de");
    const TKeyStroke At = T.Look('@');
    EXPECT_EQ(At, (TKeyStroke{'Q', false, true, true, false}));
    T.Type("Q!@");
    EXPECT_EQ(T.Client.Typed, "Q!@");
    EXPECT_EQ(T.Client.Held(), std::vector<int>{});

    // Button 1 held on "@": Ctrl, Alt and Q down, then Kivrel ends.
    for (const uint8_t Vk : {uint8_t(0x11), uint8_t(0x12), uint8_t('Q')})
        T.Keyboard.KeybdEvent(Vk, 0, 0, 0);
    EXPECT_EQ(T.Client.Held(), (std::vector<int>{KEY_Q, KEY_RIGHTALT})) << "AltGr and Q";
    T.Keyboard.ReleaseAll();
    EXPECT_EQ(T.Client.Held(), std::vector<int>{}) << "a key left down after ReleaseAll";
}

// The desktop switches the layout while Kivrel runs: the keys looked up
// before and after type the same letters on the new keymap.
TEST(UinputKeyboard, FollowsANewKeymap) {
    TTyping T("de");
    const TKeyStroke Z = T.Look('z'), A = T.Look('a');
    T.Client.SetLayout("fr");
    T.Keyboard.SetKeymap(TXkbLayout::FromNames("fr"));
    for (const TKeyStroke& K : {Z, A, T.Look('z'), T.Look('a'), T.Look('@')}) T.Type(K);
    EXPECT_EQ(T.Client.Typed, "zaza@");
    EXPECT_EQ(T.Client.Held(), std::vector<int>{});
}

}  // namespace
}  // namespace kivrel
