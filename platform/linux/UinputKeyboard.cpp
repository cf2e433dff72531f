#include "platform/linux/UinputKeyboard.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "keyboard/UnitVK.h"
#include "platform/linux/EvdevKeys.h"

namespace kivrel {

std::unique_ptr<TUinputKeyboard> TUinputKeyboard::Open(const char* Path, const TLayoutNames& Names,
                                                       TBuiltinLayout Fallback, std::string& Why) {
    std::unique_ptr<TXkbLayout> Keymap;
    try {
        Keymap = TXkbLayout::FromNames(Names.Layout, Names.Variant);
    } catch (const std::exception&) {
        // No keymap data, or names it does not know: the built-in layout.
    }
    TUniqueFd Device(open(Path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!Device) {
        const int Error = errno;
        Why = std::string("cannot open ") + Path + ": " + std::strerror(Error);
        if (Error == EACCES || Error == EPERM)
            Why += " (Kivrel needs write access to it to type on Wayland: install its udev "
                   "rule 70-kivrel-uinput.rules, which cmake --install puts under "
                   "lib/udev/rules.d, or copy it to /etc/udev/rules.d; then, as root, "
                   "\"udevadm control --reload && udevadm trigger /dev/uinput\" and log in "
                   "again)";
        else if (Error == ENOENT || Error == ENODEV)
            Why += " (load the kernel's uinput module: \"modprobe uinput\" as root)";
        return nullptr;
    }
    const int Fd = Device.Get();
    bool Ok = ioctl(Fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(Fd, UI_SET_EVBIT, EV_SYN) == 0;
    int Count = 0;
    const int* Keys = EvdevKeysInUse(Count);
    for (int I = 0; Ok && I < Count; ++I) Ok = ioctl(Fd, UI_SET_KEYBIT, Keys[I]) == 0;
    // Keys the keymap gives the IME symbols may lie outside the 106/109
    // positions: the device must have them too.
    for (uint8_t Vk = 0; Ok && Keymap && Vk < 0xFF; ++Vk)
        if (ImeKeysymOfVk(Vk) != 0)
            if (const int Key = EvdevKeyOn(*Keymap, Vk); Key > 0 && Key < BTN_MISC)
                Ok = ioctl(Fd, UI_SET_KEYBIT, Key) == 0;
    uinput_setup Setup{};
    Setup.id.bustype = BUS_VIRTUAL;
    Setup.id.vendor = 0x1209;  // pid.codes, for open projects
    Setup.id.product = 0x4B56;
    std::strncpy(Setup.name, "Kivrel virtual keyboard", UINPUT_MAX_NAME_SIZE - 1);
    Ok = Ok && ioctl(Fd, UI_DEV_SETUP, &Setup) == 0 && ioctl(Fd, UI_DEV_CREATE) == 0;
    if (!Ok) {
        Why = std::string("cannot create a keyboard on ") + Path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TUinputKeyboard>(
        new TUinputKeyboard(std::move(Device), std::move(Keymap), Fallback));
}

TUinputKeyboard::TUinputKeyboard(TUniqueFd Fd, std::unique_ptr<TXkbLayout> Keymap,
                                 TBuiltinLayout Fallback)
    : FFd(std::move(Fd)), FKeymap(std::move(Keymap)), FFallback(Fallback) {
    FHasKanjiKey = FKeymap && FKeymap->KeyOfKeysym(XKB_KEY_Zenkaku_Hankaku) != 0;
}

int16_t TUinputKeyboard::VkKeyScanA(char Ch) {
    return FKeymap ? FKeymap->VkKeyScanA(Ch) : BuiltinVkKeyScan(FFallback, Ch);
}

int TUinputKeyboard::KeyOf(uint8_t VirtualKey) const {
    return FKeymap ? EvdevKeyOn(*FKeymap, VirtualKey) : EvdevKeyOfVk(VirtualKey);
}

TUinputKeyboard::~TUinputKeyboard() {
    ReleaseAll();
    ioctl(FFd.Get(), UI_DEV_DESTROY);
}

void TUinputKeyboard::Emit(int Key, bool Press) noexcept {
    input_event Events[2]{};
    Events[0].type = EV_KEY;
    Events[0].code = static_cast<uint16_t>(Key);
    Events[0].value = Press ? 1 : 0;
    Events[1].type = EV_SYN;
    Events[1].code = SYN_REPORT;
    // A full queue drops the event; there is no one to tell.
    [[maybe_unused]] const ssize_t N = write(FFd.Get(), Events, sizeof Events);
}

void TUinputKeyboard::KeybdEvent(uint8_t VirtualKey, uint8_t, uint32_t Flags, uintptr_t) {
    const int Key = KeyOf(VirtualKey);
    if (Key == 0) return;
    if ((Flags & KEYEVENTF_KEYUP) != 0) {
        if (FHeld.erase(Key) != 0) Emit(Key, false);
    } else if (FHeld.insert(Key).second) {
        Emit(Key, true);
    }
}

void TUinputKeyboard::ReleaseAll() noexcept {
    for (const int Key : FHeld) Emit(Key, false);
    FHeld.clear();
}

TBuiltinLayout SystemBuiltinLayout() {
    std::ifstream In("/etc/default/keyboard");
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.rfind("XKBLAYOUT=", 0) != 0) continue;
        std::string Value = Line.substr(10);
        if (!Value.empty() && Value.front() == '"') Value = Value.substr(1);
        if (Value.rfind("jp", 0) == 0) return TBuiltinLayout::JP106;
        break;
    }
    return TBuiltinLayout::US101;
}

}  // namespace kivrel
