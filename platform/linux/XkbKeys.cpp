#include "platform/linux/XkbKeys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "keyboard/UnitVK.h"
#include "platform/linux/EvdevKeys.h"

namespace kivrel {

namespace {

// The X key of a code's place, as the key table knows them.
uint32_t Place(int32_t Vk) {
    const int Evdev = EvdevKeyOfVk(Vk);
    return Evdev == 0 ? 0u : static_cast<uint32_t>(Evdev + EvdevToXKeycode);
}

}  // namespace

void TXkbKeys::SetLayout(std::unique_ptr<TXkbLayout> Layout) {
    FLayout = std::move(Layout);
    PlaceKeys();
}

void TXkbKeys::PlaceKeys() {
    std::array<int16_t, 256> Taker;  // X key -> the letter or digit it carries, or -1
    Taker.fill(-1);
    std::array<bool, 256> Carried{};
    // The letters and digits go to the keys that carry them, as a Windows
    // layout binds their codes: a table's "z" read on one keymap still
    // types z on the next. Their place first, should two keys carry one.
    for (int32_t Vk = '0'; FLayout && Vk <= 'Z'; ++Vk) {
        if (Vk > '9' && Vk < 'A') continue;
        const uint32_t Lower = Vk >= 'A' ? static_cast<uint32_t>(Vk - 'A' + 'a') : Vk;
        uint32_t Key = Place(Vk);
        if (Key == 0 || FLayout->BaseKeysym(Key) != Lower) Key = FLayout->KeyOfKeysym(Lower);
        if (Key == 0 || Key > 255 || Taker[Key] >= 0) continue;
        Taker[Key] = static_cast<int16_t>(Vk);
        FKeyOfVk[static_cast<size_t>(Vk)] = Key;
        Carried[static_cast<size_t>(Vk)] = true;
    }
    // Every other code keeps its place, unless a letter took it: then it
    // follows the letters along to the place the last one left (dvorak's
    // "," stays typeable on the key where US has W).
    for (int32_t Vk = 0; Vk < 256; ++Vk) {
        if (Carried[static_cast<size_t>(Vk)]) continue;
        uint32_t Key = Place(Vk);
        for (int Hops = 0; Key != 0 && Key <= 255 && Taker[Key] >= 0 && Hops < 256; ++Hops)
            Key = Place(Taker[Key]);
        FKeyOfVk[static_cast<size_t>(Vk)] = Key;
    }
    // Back: a letter's key answers with the letter, any other key with its
    // lowest code (VK_SHIFT rather than VK_LSHIFT, as the lookup answers).
    FVkOfKey.fill(-1);
    for (int32_t Vk = '0'; Vk <= 'Z'; ++Vk)
        if (Carried[static_cast<size_t>(Vk)])
            FVkOfKey[FKeyOfVk[static_cast<size_t>(Vk)]] = static_cast<int16_t>(Vk);
    for (int32_t Vk = 0; Vk < 256; ++Vk) {
        const uint32_t Key = FKeyOfVk[static_cast<size_t>(Vk)];
        if (Key != 0 && Key <= 255 && FVkOfKey[Key] < 0) FVkOfKey[Key] = static_cast<int16_t>(Vk);
    }
}

int16_t TXkbKeys::VkKeyScanA(char Ch) const {
    if (!FLayout) return -1;
    // The layout answers with the code of the key's place.
    const int16_t Answer = FLayout->VkKeyScanA(Ch);
    if (Answer < 0) return Answer;
    const int Evdev = EvdevKeyOfVk(Answer & 0xFF);
    const int16_t Vk = Evdev == 0 ? -1 : FVkOfKey[static_cast<size_t>(Evdev + EvdevToXKeycode)];
    return Vk < 0 ? Answer : static_cast<int16_t>((Answer & 0xFF00) | Vk);
}

uint32_t TXkbKeys::KeycodeOf(uint8_t VirtualKey) const {
    const uint32_t Own = FKeyOfVk[VirtualKey];
    if (!FLayout || (Own != 0 && FLayout->BaseKeysym(Own) != 0)) return Own;
    // The standard keymaps leave the kernel's Hankaku/Zenkaku key without a
    // symbol; "jp" puts Zenkaku_Hankaku on the key left of "1" instead.
    if (const uint32_t Meaning = ImeKeysymOfVk(VirtualKey))
        if (const uint32_t Other = FLayout->KeyOfKeysym(Meaning)) return Other;
    return Own;
}

void TXkbKeys::Press(uint8_t VirtualKey) {
    if (VirtualKey == VK_KANA && FLayout && FLayout->KanaGroup() >= 0 &&
        (FKanaLocked || FOut.LockGroup(static_cast<uint32_t>(FLayout->KanaGroup())))) {
        // Kana as a modifier: type in the kana group while it is held.
        FKanaLocked = true;
        return;
    }
    if (FHeld.count(VirtualKey) != 0) return;  // already down: a repeat
    const uint32_t Keycode = KeycodeOf(VirtualKey);
    if (Keycode == 0) return;  // no key stands for this code
    const bool Modifier = VirtualKey == VK_SHIFT || VirtualKey == VK_CONTROL ||
                          VirtualKey == VK_MENU || VirtualKey == VK_KANA;
    if (!Modifier && FLayout && FAltGrKey == 0 && FHeld.count(VK_CONTROL) &&
        FHeld.count(VK_MENU) && FLayout->HasAltGrLevel(Keycode)) {
        // Ctrl + Alt is how Windows spells AltGr; the keymap wants the
        // level-three key instead.
        if (const uint32_t Level3 = Level3Key()) {
            FOut.Key(FHeld[VK_MENU], false);
            FOut.Key(FHeld[VK_CONTROL], false);
            FHeld.erase(VK_MENU);
            FHeld.erase(VK_CONTROL);
            FOut.Key(Level3, true);
            FAltGrKey = Level3;
        }
    }
    FOut.Key(Keycode, true);
    FHeld[VirtualKey] = Keycode;
}

uint32_t TXkbKeys::Level3Key() const {
    // The right Alt key, where a keyboard has AltGr; else whichever key
    // carries the level-three shift (the keymaps' virtual <LVL3>).
    constexpr uint32_t RightAlt = KEY_RIGHTALT + EvdevToXKeycode;
    if (FLayout->BaseKeysym(RightAlt) == XKB_KEY_ISO_Level3_Shift) return RightAlt;
    return FLayout->KeyOfKeysym(XKB_KEY_ISO_Level3_Shift);
}

void TXkbKeys::ReleaseKey(uint8_t VirtualKey) {
    if (VirtualKey == VK_KANA && FKanaLocked) {
        FOut.RestoreGroup();
        FKanaLocked = false;
        return;
    }
    const auto It = FHeld.find(VirtualKey);
    if (It == FHeld.end()) return;
    FOut.Key(It->second, false);
    FHeld.erase(It);
    if (FAltGrKey != 0 && VirtualKey != VK_SHIFT) {
        FOut.Key(FAltGrKey, false);
        FAltGrKey = 0;
    }
}

void TXkbKeys::KeybdEvent(uint8_t VirtualKey, bool Release) {
    if (Release)
        ReleaseKey(VirtualKey);
    else
        Press(VirtualKey);
}

void TXkbKeys::ReleaseAll() noexcept {
    for (const auto& [Vk, Keycode] : FHeld) FOut.Key(Keycode, false);
    FHeld.clear();
    if (FAltGrKey != 0) FOut.Key(FAltGrKey, false);
    FAltGrKey = 0;
    if (FKanaLocked) FOut.RestoreGroup();
    FKanaLocked = false;
}

}  // namespace kivrel
