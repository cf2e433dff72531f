#include "platform/linux/LinuxBackend.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "keyboard/BuiltinLayouts.h"
#include "platform/linux/UinputKeyboard.h"
#include "platform/linux/UinputKeymap.h"
#include "platform/linux/WaylandKeymap.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/qt/Cp932.h"

namespace kivrel {

namespace {

// Keystrokes nowhere; the lookup from the system's built-in layout, so
// that a key table still loads.
class TNoKeyboard : public TKeyboardSystem {
public:
    int16_t VkKeyScanA(char Ch) override { return BuiltinVkKeyScan(SystemBuiltinLayout(), Ch); }
    void KeybdEvent(uint8_t, uint8_t, uint32_t, uintptr_t) override {}
};

}  // namespace

TLinuxBackend::TLinuxBackend() {
    // On a Wayland desktop XTest would reach only the X programs; the
    // kernel's input layer reaches all. On X11 XTest needs no rights. Kivrel
    // itself may be shown through XWayland: the session decides.
    const bool Wayland = QGuiApplication::platformName() == QLatin1String("wayland") ||
                         std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::string XWhy, UWhy;
    // Each is tried once at most: the first that opens is the only one.
    const auto TryUinput = [&] {
        // The keys are chosen on the keymap the compositor gives its
        // clients: the one it applies to the device's keys. Until it gives
        // one (the device itself may be the seat's first keyboard), and
        // without a compositor, on one compiled from the names the desktop
        // is set up with.
        FUinput = TUinputKeyboard::Open("/dev/uinput", UserLayoutNames(), SystemBuiltinLayout(),
                                        UWhy);
        if (!FUinput || !Wayland) return FUinput != nullptr;
        std::string LiveWhy;
        if (auto Live = TWaylandKeymap::Open(LiveWhy, TUinputKeyboard::SwayIdentifier()))
            FUinput->Follow(std::move(Live));
        else
            std::fprintf(stderr, "kivrel: %s; typing on the layout %s\n", LiveWhy.c_str(),
                         UserLayoutNames().Layout.c_str());
        return true;
    };
    const auto TryXTest = [&] {
        FXTest = TXTestKeyboard::Open(nullptr, XWhy);
        return FXTest != nullptr;
    };
    FHasKeyboard = Wayland ? (TryUinput() || TryXTest()) : (TryXTest() || TryUinput());
    if (!FHasKeyboard) {
        FNoKeyboard = std::make_unique<TNoKeyboard>();
        FKeyboardProblem = Utf8ToCp932("キー入力を送る先がありません。X: " + XWhy +
                                       "。/dev/uinput: " + UWhy);
    }
    // What the user should know about the uinput path goes to stderr; the
    // error box is only for having no path at all.
    if (Wayland && !FUinput)
        std::fprintf(stderr, "kivrel: %s%s\n", UWhy.c_str(),
                     FXTest ? "; typing through XTest reaches X programs only" : "");
    if (FUinput && !FUinput->HasKanjiKey())
        std::fputs("kivrel: the keyboard layout has no Zenkaku_Hankaku key; button 3 presses the "
                   "Hankaku/Zenkaku key, which it leaves without a symbol\n",
                   stderr);
    if (FXTest) {
        // A keymap change (setxkbmap, a desktop's layout switch) is followed
        // when the display reports it, not only at the next keystroke.
        FKeymapWatch = new QSocketNotifier(FXTest->ConnectionFd(), QSocketNotifier::Read, this);
        connect(FKeymapWatch, &QSocketNotifier::activated, this,
                [this] { FXTest->FollowKeymap(); });
    }
    if (FUinput && FUinput->LiveFd() >= 0) {
        // The same on Wayland: the compositor's new keymap or group.
        FKeymapWatch = new QSocketNotifier(FUinput->LiveFd(), QSocketNotifier::Read, this);
        // A connection that has ended stays readable: its watch ends too.
        connect(FKeymapWatch, &QSocketNotifier::activated, this, [this] {
            FUinput->FollowKeymap();
            if (FUinput->LiveFd() < 0) FKeymapWatch->setEnabled(false);
        });
        if (FUinput->LiveGroupFd() >= 0) {
            FGroupWatch = new QSocketNotifier(FUinput->LiveGroupFd(), QSocketNotifier::Read, this);
            connect(FGroupWatch, &QSocketNotifier::activated, this, [this] {
                FUinput->FollowKeymap();
                if (FUinput->LiveGroupFd() < 0) FGroupWatch->setEnabled(false);
            });
        }
    }
}

TLinuxBackend::~TLinuxBackend() {
    // The notifier goes before the connection it watches.
    delete FKeymapWatch;
    delete FGroupWatch;
    ReleaseKeys();
}

void TLinuxBackend::ReleaseKeys() noexcept {
    if (FXTest) FXTest->ReleaseAll();
    if (FUinput) FUinput->ReleaseAll();
}

TKeyboardSystem& TLinuxBackend::Keyboard() {
    if (FXTest) return *FXTest;
    if (FUinput) return *FUinput;
    return *FNoKeyboard;
}

}  // namespace kivrel
