/*
 * Types through a kernel virtual keyboard: Open registers the device, and each key change becomes
 * an input event handed to FWriter. KeybdEvent passes a virtual key to FKeys, which picks the
 * keycode on its layout and calls back into Key, where the event is built. A followed Wayland
 * keymap is refreshed before each lookup and keystroke, so that both work on the newest layout.
 * The destructor releases held keys before it removes the device.
 */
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

namespace {

constexpr uint16_t DeviceVendor = 0x1209;  // pid.codes, for open projects
constexpr uint16_t DeviceProduct = 0x4B56;
constexpr const char* DeviceName = "Kivrel virtual keyboard";

}  // namespace

std::string TUinputKeyboard::SwayIdentifier() {
    // Decimal numbers, the name's blanks as underscores.
    std::string Name = DeviceName;
    for (char& C : Name)
        if (C == ' ') C = '_';
    // With 0x1209 = 4617 and 0x4B56 = 19286 this gives "4617:19286:Kivrel_virtual_keyboard".
    return std::to_string(DeviceVendor) + ":" + std::to_string(DeviceProduct) + ":" + Name;
}

std::unique_ptr<TUinputKeyboard> TUinputKeyboard::Open(const char* Path, const TLayoutNames& Names,
                                                       TBuiltinLayout Fallback, std::string& Why) {
    std::unique_ptr<TXkbLayout> Keymap;
    try {
        Keymap = TXkbLayout::FromNames(Names.Layout, Names.Variant);
    } catch (const std::exception&) {
        // No keymap data, or names it does not know: the built-in layout.
    }
    return Open(Path, std::move(Keymap), Fallback, Why);
}

std::unique_ptr<TUinputKeyboard> TUinputKeyboard::Open(const char* Path,
                                                       std::unique_ptr<TXkbLayout> Keymap,
                                                       TBuiltinLayout Fallback, std::string& Why) {
    TUniqueFd Device(open(Path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!Device) {
        // Kept at once, since building the text below may change errno.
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
    // Event types and keys are declared before UI_DEV_CREATE, which fixes what the device can
    // send; after a failure the remaining steps are skipped.
    bool Ok = ioctl(Fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(Fd, UI_SET_EVBIT, EV_SYN) == 0;
    // Every key an X key code can name (evdev 1..247): a keymap the desktop
    // loads later may put a letter or an IME symbol on any of them.
    for (int Key = 1; Ok && Key <= 255 - EvdevToXKeycode; ++Key)
        Ok = ioctl(Fd, UI_SET_KEYBIT, Key) == 0;
    uinput_setup Setup{};
    Setup.id.bustype = BUS_VIRTUAL;
    Setup.id.vendor = DeviceVendor;
    Setup.id.product = DeviceProduct;
    // Setup is zeroed, so copying at most one byte less than the field holds leaves a closing
    // null.
    std::strncpy(Setup.name, DeviceName, UINPUT_MAX_NAME_SIZE - 1);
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
    : FFd(std::move(Fd)), FFallback(Fallback) {
    // The lambda holds the bare descriptor; FFd owns it and stays open until after the
    // destructor's ReleaseAll has written its last events.
    FWriter = [Fd = FFd.Get()](const input_event* Events, size_t Count) {
        // A full queue drops the event; there is no one to tell.
        [[maybe_unused]] const ssize_t N = write(Fd, Events, Count * sizeof(input_event));
    };
    FKeys.SetLayout(std::move(Keymap));
}

TUinputKeyboard::TUinputKeyboard(TWriter Writer, std::unique_ptr<TXkbLayout> Keymap,
                                 TBuiltinLayout Fallback)
    : FWriter(std::move(Writer)), FFallback(Fallback) {
    FKeys.SetLayout(std::move(Keymap));
}

TUinputKeyboard::~TUinputKeyboard() {
    // While the device still exists, so that the key-up events can still go out through it. With a
    // caller's Writer, FFd is empty and there is no device to destroy.
    ReleaseAll();
    if (FFd) ioctl(FFd.Get(), UI_DEV_DESTROY);
}

// Until Live has a keymap, the present one stays in use and FollowKeymap picks up the first; a
// null Live ends the following and leaves the keymap as it is.
void TUinputKeyboard::Follow(std::unique_ptr<TWaylandKeymap> Live) {
    FLive = std::move(Live);
    if (FLive && FLive->HasKeymap()) SetKeymap(FLive->Layout());
}

bool TUinputKeyboard::FollowKeymap() {
    // Asked in this order, changes are taken even while no keymap has come; the layout in use is
    // then left alone.
    if (!FLive || !FLive->TakeChanges() || !FLive->HasKeymap()) return false;
    SetKeymap(FLive->Layout());
    return true;
}

bool TUinputKeyboard::FollowsLiveKeymap() const noexcept { return FLive && FLive->HasKeymap(); }

void TUinputKeyboard::SetKeymap(std::unique_ptr<TXkbLayout> Keymap) {
    FKeys.SetLayout(std::move(Keymap));
}

bool TUinputKeyboard::HasKanjiKey() const noexcept {
    return FKeys.HasLayout() && FKeys.Layout().KeyOfKeysym(XKB_KEY_Zenkaku_Hankaku) != 0;
}

int16_t TUinputKeyboard::VkKeyScanA(char Ch) {
    FollowKeymap();
    return FKeys.HasLayout() ? FKeys.VkKeyScanA(Ch) : BuiltinVkKeyScan(FFallback, Ch);
}

void TUinputKeyboard::Key(uint32_t Keycode, bool Press) {
    // Evdev codes are X keycodes less 8, so 38 becomes 30; 8 or below would give zero or wrap in
    // the unsigned subtraction.
    if (Keycode <= EvdevToXKeycode) return;
    input_event Events[2]{};
    Events[0].type = EV_KEY;
    Events[0].code = static_cast<uint16_t>(Keycode - EvdevToXKeycode);
    Events[0].value = Press ? 1 : 0;
    // The report closes the frame: readers act on the key once it arrives, so both go in one
    // write.
    Events[1].type = EV_SYN;
    Events[1].code = SYN_REPORT;
    FWriter(Events, 2);
}

void TUinputKeyboard::KeybdEvent(uint8_t VirtualKey, uint8_t, uint32_t Flags, uintptr_t) {
    FollowKeymap();
    FKeys.KeybdEvent(VirtualKey, (Flags & KEYEVENTF_KEYUP) != 0);
}

void TUinputKeyboard::ReleaseAll() noexcept { FKeys.ReleaseAll(); }

// Only the start of the layout list counts: "jp,us" gives JP106, "us,jp" gives US101.
TBuiltinLayout SystemBuiltinLayout(const char* KeyboardFile) {
    return SystemLayoutNames(KeyboardFile).Layout.rfind("jp", 0) == 0 ? TBuiltinLayout::JP106
                                                                          : TBuiltinLayout::US101;
}

}  // namespace kivrel
