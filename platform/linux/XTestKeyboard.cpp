#include "platform/linux/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "keyboard/SysUtils.h"
#include "keyboard/UnitVK.h"
#include "platform/linux/EvdevKeys.h"

namespace kivrel {

namespace {

// The kernel's Hankaku/Zenkaku key.
constexpr uint32_t KanjiKey = KEY_ZENKAKUHANKAKU + EvdevToXKeycode;

// The keymap and the locked group, read over a connection of their own
// (xkbcommon speaks xcb); KanjiKeysym set to what the Kanji key types in
// that group (a key with fewer groups wraps, as the server does, so a
// binding of one group serves them all), 0 for nothing.
std::unique_ptr<TXkbLayout> ReadLayout(const char* DisplayName, std::string& Why,
                                       uint32_t& KanjiKeysym) {
    KanjiKeysym = 0;
    const TUniqueXcb C(xcb_connect(DisplayName, nullptr));
    if (!C || xcb_connection_has_error(C.get())) {
        Why = "cannot connect to the X display";
        return nullptr;
    }
    std::unique_ptr<TXkbLayout> Layout;
    if (xkb_x11_setup_xkb_extension(C.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                    XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                    nullptr, nullptr)) {
        const TUniqueXkbContext Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        const int32_t Device = xkb_x11_get_core_keyboard_device_id(C.get());
        xkb_keymap* Keymap = Device < 0 || !Context
                                 ? nullptr
                                 : xkb_x11_keymap_new_from_device(Context.get(), C.get(), Device,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (Keymap != nullptr) {
            uint32_t Group = 0;
            const TUniqueXkbState State(xkb_x11_state_new_from_device(Keymap, C.get(), Device));
            if (State) {
                Group = xkb_state_serialize_layout(State.get(), XKB_STATE_LAYOUT_EFFECTIVE);
                const xkb_layout_index_t KanjiGroup =
                    xkb_state_key_get_layout(State.get(), KanjiKey);
                const xkb_keysym_t* Syms = nullptr;
                if (KanjiGroup != XKB_LAYOUT_INVALID &&
                    xkb_keymap_key_get_syms_by_level(Keymap, KanjiKey, KanjiGroup, 0, &Syms) > 0)
                    KanjiKeysym = Syms[0];
            }
            Layout = std::make_unique<TXkbLayout>(Keymap, Group);
        } else {
            Why = "cannot read the keymap of the X display";
        }
    } else {
        Why = "the X display has no XKB extension";
    }
    return Layout;
}

// A binding of the Kanji key is noted on the root window, "HOST PID KEY",
// while it stands: a Kivrel killed by SIGKILL leaves the note behind, and
// the next one on that host undoes the binding the dead one left.
constexpr char BindingNote[] = "_KIVREL_KANJI_BINDING";

std::string HostName() {
    char Name[256] = {};
    gethostname(Name, sizeof Name - 1);
    return Name;
}

void NoteBinding(Display* X, uint32_t Key) {
    const std::string Note = HostName() + " " + std::to_string(getpid()) + " " + std::to_string(Key);
    XChangeProperty(X, DefaultRootWindow(X), XInternAtom(X, BindingNote, False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(Note.data()),
                    static_cast<int>(Note.size()));
}

void DropBindingNote(Display* X) {
    XDeleteProperty(X, DefaultRootWindow(X), XInternAtom(X, BindingNote, False));
    XSync(X, False);
}

void UndoLeftOverBinding(Display* X) {
    const Atom Note = XInternAtom(X, BindingNote, True);
    if (Note == None) return;
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(X, DefaultRootWindow(X), Note, 0, 256, False, XA_STRING, &Type, &Format,
                           &Count, &After, &Data) != Success || Data == nullptr)
        return;
    const std::string Text(reinterpret_cast<const char*>(Data), Count);
    XFree(Data);
    char Host[256] = {};
    long Pid = 0;
    unsigned Key = 0;
    if (std::sscanf(Text.c_str(), "%255s %ld %u", Host, &Pid, &Key) != 3 || Host != HostName()) return;
    if (Pid <= 0 || kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH) return;  // still running
    int PerKey = 0;
    if (KeySym* Syms = XGetKeyboardMapping(X, static_cast<KeyCode>(Key), 1, &PerKey)) {
        // Only the binding itself: a keymap loaded since keeps its own.
        if (PerKey > 0 && Syms[0] == XKB_KEY_Zenkaku_Hankaku) {
            KeySym Nothing = NoSymbol;
            XChangeKeyboardMapping(X, static_cast<int>(Key), 1, &Nothing, 1);
        }
        XFree(Syms);
    }
    DropBindingNote(X);
}

}  // namespace

std::unique_ptr<TXTestKeyboard> TXTestKeyboard::Open(const char* DisplayName, std::string& Why) {
    TUniqueDisplay X(XOpenDisplay(DisplayName));
    if (!X) {
        Why = "no X display";
        return nullptr;
    }
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    if (!XTestQueryExtension(X.get(), &Event, &Error, &Major, &Minor)) {
        Why = "the X display has no XTest extension";
        return nullptr;
    }
    int Opcode = 0, XkbEvent = 0, XkbError = 0, XkbMajor = XkbMajorVersion,
        XkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(X.get(), &Opcode, &XkbEvent, &XkbError, &XkbMajor, &XkbMinor)) {
        Why = "the X display has no XKB extension";
        return nullptr;
    }
    // Told of every keymap change: a new keymap (setxkbmap, a desktop's
    // layout switch), keys given other symbols, and another group (the
    // layout switch of desktops that load several layouts as groups).
    const unsigned Changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
    XkbSelectEvents(X.get(), XkbUseCoreKbd, Changes, Changes);
    XkbSelectEventDetails(X.get(), XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                          XkbGroupStateMask);
    UndoLeftOverBinding(X.get());
    std::unique_ptr<TXTestKeyboard> K(
        new TXTestKeyboard(std::move(X), DisplayName != nullptr ? DisplayName : "", XkbEvent));
    if (!K->LoadKeymap(Why)) return nullptr;
    return K;
}

TXTestKeyboard::TXTestKeyboard(TUniqueDisplay X, std::string DisplayName, int XkbEventBase)
    : FDisplay(std::move(X)), FDisplayName(std::move(DisplayName)), FXkbEventBase(XkbEventBase) {}

TXTestKeyboard::~TXTestKeyboard() {
    if (FLayout) ReleaseAll();
    if (FBoundKey != 0) {
        XSync(Dpy(), False);
        if (TakeKeymapEvents()) {
            std::string Why;
            uint32_t KanjiKeysym = 0;
            const auto Now = ReadLayout(FDisplayName.empty() ? nullptr : FDisplayName.c_str(), Why,
                                        KanjiKeysym);
            if (Now) ForgetLostBinding(KanjiKeysym);
            else if (FBindingReplaced) FBoundKey = 0;
        }
    }
    if (FBoundKey != 0) {
        KeySym Nothing = NoSymbol;
        XChangeKeyboardMapping(Dpy(), static_cast<int>(FBoundKey), 1, &Nothing, 1);
        XSync(Dpy(), False);
    }
    if (FBindingNoted) DropBindingNote(Dpy());
}

int TXTestKeyboard::ConnectionFd() const noexcept { return ConnectionNumber(Dpy()); }

bool TXTestKeyboard::LoadKeymap(std::string& Why) {
    const char* Name = FDisplayName.empty() ? nullptr : FDisplayName.c_str();
    uint32_t KanjiKeysym = 0;
    auto Layout = ReadLayout(Name, Why, KanjiKeysym);
    if (!Layout) return false;
    ForgetLostBinding(KanjiKeysym);
    // The Kanji key switches the input method, which listens for the
    // Zenkaku_Hankaku symbol. Keymaps without it (plain "us") leave the
    // kernel's Hankaku/Zenkaku key without a symbol: it gets this one while
    // Kivrel runs, bound as soon as the keymap is known so that every
    // program has seen the change long before the first press.
    if (Layout->KeyOfKeysym(XKB_KEY_Zenkaku_Hankaku) == 0 && KanjiKeysym == 0) {
        KeySym Sym = XKB_KEY_Zenkaku_Hankaku;
        FBindRequest = NextRequest(Dpy());
        XChangeKeyboardMapping(Dpy(), static_cast<int>(KanjiKey), 1, &Sym, 1);
        NoteBinding(Dpy(), KanjiKey);
        FBindingNoted = true;
        XSync(Dpy(), False);
        FBoundKey = KanjiKey;
        std::string Ignored;
        if (auto Bound = ReadLayout(Name, Ignored, KanjiKeysym)) Layout = std::move(Bound);
    }
    FLayout = std::move(Layout);
    PlaceKeys();
    return true;
}

void TXTestKeyboard::PlaceKeys() {
    // The codes of places, as the key table knows them.
    const auto Place = [](int32_t Vk) -> uint32_t {
        const int Evdev = EvdevKeyOfVk(Vk);
        return Evdev == 0 ? 0u : static_cast<uint32_t>(Evdev + EvdevToXKeycode);
    };
    // The letters and digits go to the keys that carry them, as a Windows
    // layout binds their codes: a table's "z" read on one keymap still
    // types z on the next. Their place first, should two keys carry one.
    std::array<int16_t, 256> Taker;  // X keycode -> the letter or digit it carries, or -1
    Taker.fill(-1);
    std::array<bool, 256> Carried{};
    for (int32_t Vk = '0'; Vk <= 'Z'; ++Vk) {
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

void TXTestKeyboard::ForgetLostBinding(uint32_t KanjiKeysymNow) {
    // A keymap loaded since took the binding with it, and a key someone has
    // given another symbol is theirs: nothing to give back then.
    if (FBoundKey != 0 && (FBindingReplaced || KanjiKeysymNow != XKB_KEY_Zenkaku_Hankaku))
        FBoundKey = 0;
    FBindingReplaced = false;
}

bool TXTestKeyboard::TakeKeymapEvents() {
    bool Changed = false;
    while (XPending(Dpy()) > 0) {
        XEvent E;
        XNextEvent(Dpy(), &E);
        if (E.type == MappingNotify) {
            XRefreshKeyboardMapping(&E.xmapping);
            Changed = Changed || E.xmapping.request != MappingPointer;
            continue;
        }
        if (E.type != FXkbEventBase) continue;
        const XkbAnyEvent& Xkb = reinterpret_cast<const XkbEvent&>(E).any;
        if (Xkb.xkb_type == XkbNewKeyboardNotify) {
            Changed = true;
            // The server reports a device's keymap copied to another (XTest's
            // device taking over from the keyboard, a new keymap handed on to
            // the devices) as if set by a SetMap request: the same keymap,
            // binding and all. A keymap loaded anew comes by another request.
            const XkbNewKeyboardNotifyEvent& New = reinterpret_cast<const XkbEvent&>(E).new_kbd;
            const bool Copied = New.req_minor == X_kbSetMap;
            // The event carries the serial of the last request of ours the
            // server had done: from the binding on, the new keymap replaced it.
            if (FBoundKey != 0 && !Copied && Xkb.serial >= FBindRequest) FBindingReplaced = true;
        } else if (Xkb.xkb_type == XkbMapNotify) {
            Changed = true;
        } else if (Xkb.xkb_type == XkbStateNotify) {
            // Another group is another layout; the kana group held for Kana
            // is ours, and ends with it.
            const XkbStateNotifyEvent& State = reinterpret_cast<const XkbEvent&>(E).state;
            const auto Group = static_cast<uint32_t>(State.group);
            if (!FKanaLocked && FLayout && Group != FLayout->BaseGroup()) Changed = true;
        }
    }
    return Changed;
}

bool TXTestKeyboard::FollowKeymap() {
    // Once the round trip is back, whatever the server reported before it
    // is in the queue.
    XSync(Dpy(), False);
    return TakeKeymapChanges();
}

bool TXTestKeyboard::TakeKeymapChanges() {
    bool Read = false;
    // A binding made on reading reports itself in turn: one more reading,
    // which binds nothing. A few readings at most, whatever the server
    // reports, so that a keystroke never waits on them.
    for (int Readings = 0; Readings < 4 && TakeKeymapEvents(); ++Readings) {
        std::string Why;
        if (!LoadKeymap(Why)) break;  // the keymap of before stands
        Read = true;
    }
    return Read;
}

int16_t TXTestKeyboard::VkKeyScanA(char Ch) {
    TakeKeymapChanges();
    // The layout answers with the code of the key's place.
    const int16_t Answer = FLayout->VkKeyScanA(Ch);
    if (Answer < 0) return Answer;
    const int Evdev = EvdevKeyOfVk(Answer & 0xFF);
    const int16_t Vk = Evdev == 0 ? -1 : FVkOfKey[static_cast<size_t>(Evdev + EvdevToXKeycode)];
    return Vk < 0 ? Answer : static_cast<int16_t>((Answer & 0xFF00) | Vk);
}

uint32_t TXTestKeyboard::KeycodeOf(uint8_t VirtualKey) const {
    const uint32_t Own = FKeyOfVk[VirtualKey];
    if (Own != 0 && FLayout->BaseKeysym(Own) != 0) return Own;
    if (const uint32_t Meaning = ImeKeysymOfVk(VirtualKey))
        if (const uint32_t Other = FLayout->KeyOfKeysym(Meaning)) return Other;
    return Own;
}

void TXTestKeyboard::Fake(uint32_t Keycode, bool Press) {
    XTestFakeKeyEvent(Dpy(), Keycode, Press ? True : False, CurrentTime);
}

void TXTestKeyboard::PressKey(uint8_t VirtualKey) {
    if (VirtualKey == VK_KANA && FLayout->KanaGroup() >= 0) {
        // Kana as a modifier: type in the kana group while it is held.
        if (!FKanaLocked) {
            XkbStateRec State;
            XkbGetState(Dpy(), XkbUseCoreKbd, &State);
            FSavedGroup = State.locked_group;
            XkbLockGroup(Dpy(), XkbUseCoreKbd, static_cast<unsigned>(FLayout->KanaGroup()));
            FKanaLocked = true;
        }
        return;
    }
    if (FHeld.count(VirtualKey) != 0) return;  // already down: a repeat
    const uint32_t Keycode = KeycodeOf(VirtualKey);
    if (Keycode == 0) return;  // no key stands for this code
    const bool Modifier = VirtualKey == VK_SHIFT || VirtualKey == VK_CONTROL ||
                          VirtualKey == VK_MENU || VirtualKey == VK_KANA;
    if (!Modifier && FAltGrKey == 0 && FHeld.count(VK_CONTROL) && FHeld.count(VK_MENU) &&
        FLayout->HasAltGrLevel(Keycode)) {
        // Ctrl + Alt is how Windows spells AltGr; X wants the level-three
        // key instead.
        if (const uint32_t Level3 = FLayout->KeyOfKeysym(0xFE03)) {  // ISO_Level3_Shift
            Fake(FHeld[VK_MENU], false);
            Fake(FHeld[VK_CONTROL], false);
            FHeld.erase(VK_MENU);
            FHeld.erase(VK_CONTROL);
            Fake(Level3, true);
            FAltGrKey = Level3;
        }
    }
    Fake(Keycode, true);
    FHeld[VirtualKey] = Keycode;
}

void TXTestKeyboard::ReleaseKey(uint8_t VirtualKey) {
    if (VirtualKey == VK_KANA && FKanaLocked) {
        XkbLockGroup(Dpy(), XkbUseCoreKbd, FSavedGroup);
        FKanaLocked = false;
        return;
    }
    const auto It = FHeld.find(VirtualKey);
    if (It == FHeld.end()) return;
    Fake(It->second, false);
    FHeld.erase(It);
    if (FAltGrKey != 0 && VirtualKey != VK_SHIFT) {
        Fake(FAltGrKey, false);
        FAltGrKey = 0;
    }
}

void TXTestKeyboard::KeybdEvent(uint8_t VirtualKey, uint8_t, uint32_t Flags, uintptr_t) {
    TakeKeymapChanges();
    if ((Flags & KEYEVENTF_KEYUP) != 0)
        ReleaseKey(VirtualKey);
    else
        PressKey(VirtualKey);
    // The event has reached the server when the call returns: in order
    // with whatever anyone asks the server next. The round trip may queue
    // keymap events, which the watched socket would then not show.
    FollowKeymap();
}

void TXTestKeyboard::ReleaseAll() noexcept {
    for (const auto& [Vk, Keycode] : FHeld) Fake(Keycode, false);
    FHeld.clear();
    if (FAltGrKey != 0) Fake(FAltGrKey, false);
    FAltGrKey = 0;
    if (FKanaLocked) XkbLockGroup(Dpy(), XkbUseCoreKbd, FSavedGroup);
    FKanaLocked = false;
    XSync(Dpy(), False);
}

}  // namespace kivrel
