#include "platform/linux/XkbLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include "base/SysUtils.h"
#include "platform/linux/EvdevKeys.h"
#include "platform/qt/Cp932.h"

namespace kivrel {

namespace {

// Room for the modifier combinations that reach one level; xkbcommon fills no more than this, so
// further ones are not considered.
constexpr uint32_t MaxMasks = 16;

// Costs of what a level needs; the kana group is a switch of its own.
constexpr int ShiftCost = 2, KanaCost = 3, HeavyCost = 4;
// The ISO key beside left Shift, which 101/104 and 106/109 keyboards lack
// although a pc105 keymap types "<" with it: the last resort.
constexpr int RareKeyCost = 8;

bool IsKanaKeysym(xkb_keysym_t Sym) { return Sym >= 0x04A1 && Sym <= 0x04DF; }

// 0 for a modifier the keymap lacks, so that tests against its mask simply fail; an index of 32 or
// more would not fit the shift.
uint32_t ModBit(xkb_keymap* Keymap, const char* Name) {
    const xkb_mod_index_t I = xkb_keymap_mod_get_index(Keymap, Name);
    return I == XKB_MOD_INVALID || I >= 32 ? 0u : (1u << I);
}

}  // namespace

// Takes over the caller's reference to Keymap, which the destructor drops: the caller must not
// unref it as well.
TXkbLayout::TXkbLayout(xkb_keymap* Keymap, uint32_t BaseGroup)
    : FKeymap(Keymap), FBaseGroup(BaseGroup) {
    FShiftMask = ModBit(FKeymap, XKB_MOD_NAME_SHIFT);
    FCtrlMask = ModBit(FKeymap, XKB_MOD_NAME_CTRL);
    FAltMask = ModBit(FKeymap, XKB_MOD_NAME_ALT);
    // Level three is Mod5 on every keymap xkeyboard-config builds; the
    // virtual modifier's bit covers keymaps that report it as such.
    FAltGrMask = ModBit(FKeymap, "Mod5") | ModBit(FKeymap, "LevelThree");

    const xkb_layout_index_t Groups = xkb_keymap_num_layouts(FKeymap);
    if (FBaseGroup >= Groups) FBaseGroup = 0;
    for (xkb_layout_index_t G = 0; G < Groups && FKanaGroup < 0; ++G) {
        // The base group is searched at no extra cost already; a kana group has to be another one
        // to switch to.
        if (G == FBaseGroup) continue;
        int KanaKeys = 0;
        for (xkb_keycode_t K = xkb_keymap_min_keycode(FKeymap);
             K <= xkb_keymap_max_keycode(FKeymap); ++K) {
            const xkb_keysym_t* Syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(FKeymap, K, G, 0, &Syms) > 0 &&
                IsKanaKeysym(Syms[0]))
                ++KanaKeys;
        }
        // A layout with a handful of kana keysyms here and there is no
        // kana layout; a kana layout puts them on most letter keys.
        if (KanaKeys >= 20) FKanaGroup = static_cast<int32_t>(G);
    }
}

TXkbLayout::~TXkbLayout() { xkb_keymap_unref(FKeymap); }

// Throws Exception when the context or the keymap cannot be made. Environment defaults are kept
// out, so the same names do not change meaning with the user's settings.
std::unique_ptr<TXkbLayout> TXkbLayout::FromNames(const std::string& Layout,
                                                  const std::string& Variant) {
    xkb_context* Context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (Context == nullptr) throw Exception("xkbcommon: no context");
    xkb_rule_names Names{};
    Names.rules = "evdev";
    Names.model = "pc105";
    Names.layout = Layout.c_str();
    Names.variant = Variant.c_str();
    xkb_keymap* Keymap = xkb_keymap_new_from_names(Context, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap holds a reference to its context, so ours can go here, ahead of the throw below.
    xkb_context_unref(Context);
    if (Keymap == nullptr) throw Exception("xkbcommon cannot compile the layout " + Layout);
    return std::make_unique<TXkbLayout>(Keymap, 0);
}

// The cheapest way to type Keysym, or -1: the virtual key in the low byte, above it 1 for Shift, 2
// for Ctrl, 4 for Alt and 8 for kana. Key 0x41 with Shift gives 0x0141.
int32_t TXkbLayout::Scan(uint32_t Keysym) const {
    int BestCost = 1 << 30;
    int32_t Best = -1;
    const uint32_t Allowed = FShiftMask | FCtrlMask | FAltMask | FAltGrMask;
    for (xkb_keycode_t K = xkb_keymap_min_keycode(FKeymap); K <= xkb_keymap_max_keycode(FKeymap);
         ++K) {
        if (K < EvdevToXKeycode) continue;
        const int32_t Vk = VkOfEvdevKey(static_cast<int>(K - EvdevToXKeycode));
        if (Vk < 0) continue;
        // The base group first, then the kana group where the keymap has one.
        for (int Pass = 0; Pass < 2; ++Pass) {
            const bool Kana = Pass == 1;
            if (Kana && FKanaGroup < 0) break;
            const xkb_layout_index_t G = Kana ? static_cast<xkb_layout_index_t>(FKanaGroup)
                                              : FBaseGroup;
            if (G >= xkb_keymap_num_layouts_for_key(FKeymap, K)) continue;
            const xkb_level_index_t Levels = xkb_keymap_num_levels_for_key(FKeymap, K, G);
            for (xkb_level_index_t L = 0; L < Levels; ++L) {
                const xkb_keysym_t* Syms = nullptr;
                const int N = xkb_keymap_key_get_syms_by_level(FKeymap, K, G, L, &Syms);
                bool Found = false;
                for (int I = 0; I < N; ++I) Found = Found || Syms[I] == Keysym;
                if (!Found) continue;
                xkb_mod_mask_t Masks[MaxMasks];
                const size_t M = xkb_keymap_key_get_mods_for_level(FKeymap, K, G, L, Masks,
                                                                   MaxMasks);
                for (size_t I = 0; I < M; ++I) {
                    const uint32_t Mask = Masks[I];
                    if ((Mask & ~Allowed) != 0) continue;  // Lock, NumLock, ...
                    // A symbol on the 102ND key alone costs 8, so the same symbol with Shift
                    // elsewhere (2), or with Shift in the kana group (3 + 2 = 5), wins over it.
                    int Cost = (Kana ? KanaCost : 0) +
                               (K == KEY_102ND + EvdevToXKeycode ? RareKeyCost : 0);
                    int32_t State = Kana ? 8 : 0;
                    if (Mask & FShiftMask) { Cost += ShiftCost; State |= 1; }
                    // AltGr is reported as Ctrl and Alt together, the Windows spelling, which
                    // TXTestKeyboard::PressKey turns back into the level-three key.
                    if (Mask & FAltGrMask) { Cost += HeavyCost; State |= 2 | 4; }
                    if (Mask & FCtrlMask) { Cost += HeavyCost; State |= 2; }
                    if (Mask & FAltMask) { Cost += HeavyCost; State |= 4; }
                    const int32_t Answer = (State << 8) | Vk;
                    // At equal cost the lower virtual key wins, so the answer does not hang on the
                    // order of keycodes.
                    if (Cost < BestCost || (Cost == BestCost && Vk < (Best & 0xFF))) {
                        BestCost = Cost;
                        Best = Answer;
                    }
                }
            }
        }
    }
    return Best;
}

// Same form as Scan's answer, -1 when no key types Ch. Control codes without a keysym of their own
// are looked up by their base character and gain the Ctrl bit: 0x03 searches for "c", and key 0x43
// then gives 0x0243.
int16_t TXkbLayout::VkKeyScanA(char Ch) const {
    const auto B = static_cast<unsigned char>(Ch);
    const uint32_t Keysym = KeysymOfCp932Byte(Ch);
    int32_t Answer = -1;
    if (Keysym != 0) {
        Answer = Scan(Keysym);
    } else if (B == 0x0A) {
        // Line feed: Ctrl with Enter.
        Answer = Scan(0xFF0D);
        if (Answer >= 0) Answer |= 0x0200;
    } else if ((B >= 0x01 && B <= 0x1F) || B == 0x7F) {
        // The other control codes: Ctrl with the character they are the
        // control form of ("a" for 0x01, "\" for 0x1C); DEL is Ctrl with
        // BackSpace.
        const uint32_t Base = B == 0x7F ? 0xFF08u : (B <= 0x1A ? 'a' + B - 1u : 0x40u + B);
        Answer = Scan(Base);
        if (Answer >= 0) Answer |= 0x0200;
    }
    return static_cast<int16_t>(Answer);
}

uint32_t TXkbLayout::BaseKeysym(uint32_t Keycode) const {
    if (FBaseGroup >= xkb_keymap_num_layouts_for_key(FKeymap, Keycode)) return 0;
    const xkb_keysym_t* Syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(FKeymap, Keycode, FBaseGroup, 0, &Syms) > 0 ? Syms[0]
                                                                                          : 0;
}

// The lowest keycode wins when several carry Keysym. Keysym must not be 0, which would match the
// first key without a symbol.
uint32_t TXkbLayout::KeyOfKeysym(uint32_t Keysym) const {
    for (xkb_keycode_t K = xkb_keymap_min_keycode(FKeymap); K <= xkb_keymap_max_keycode(FKeymap);
         ++K)
        if (BaseKeysym(K) == Keysym) return K;
    return 0;
}

// True when AltGr by itself reaches a level of the key; one that needs Shift as well does not
// count. Level 0 is skipped, being the key without modifiers.
bool TXkbLayout::HasAltGrLevel(uint32_t Keycode) const {
    if (FAltGrMask == 0 || FBaseGroup >= xkb_keymap_num_layouts_for_key(FKeymap, Keycode))
        return false;
    const xkb_level_index_t Levels = xkb_keymap_num_levels_for_key(FKeymap, Keycode, FBaseGroup);
    for (xkb_level_index_t L = 1; L < Levels; ++L) {
        xkb_mod_mask_t Masks[MaxMasks];
        const size_t M =
            xkb_keymap_key_get_mods_for_level(FKeymap, Keycode, FBaseGroup, L, Masks, MaxMasks);
        for (size_t I = 0; I < M; ++I)
            if ((Masks[I] & FAltGrMask) != 0 && (Masks[I] & ~FAltGrMask) == 0) return true;
    }
    return false;
}

}  // namespace kivrel
