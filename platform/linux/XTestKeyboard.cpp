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
    if (FKeys.HasLayout()) ReleaseAll();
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
    FKeys.SetLayout(std::move(Layout));
    return true;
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
            if (!FKeys.KanaLocked() && FKeys.HasLayout() && Group != FKeys.Layout().BaseGroup())
                Changed = true;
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
    return FKeys.VkKeyScanA(Ch);
}

void TXTestKeyboard::Key(uint32_t Keycode, bool Press) {
    XTestFakeKeyEvent(Dpy(), Keycode, Press ? True : False, CurrentTime);
}

bool TXTestKeyboard::LockGroup(uint32_t Group) {
    XkbStateRec State;
    XkbGetState(Dpy(), XkbUseCoreKbd, &State);
    FSavedGroup = State.locked_group;
    XkbLockGroup(Dpy(), XkbUseCoreKbd, Group);
    return true;
}

void TXTestKeyboard::RestoreGroup() { XkbLockGroup(Dpy(), XkbUseCoreKbd, FSavedGroup); }

void TXTestKeyboard::KeybdEvent(uint8_t VirtualKey, uint8_t, uint32_t Flags, uintptr_t) {
    TakeKeymapChanges();
    FKeys.KeybdEvent(VirtualKey, (Flags & KEYEVENTF_KEYUP) != 0);
    // The event has reached the server when the call returns: in order
    // with whatever anyone asks the server next. The round trip may queue
    // keymap events, which the watched socket would then not show.
    FollowKeymap();
}

void TXTestKeyboard::ReleaseAll() noexcept {
    FKeys.ReleaseAll();
    XSync(Dpy(), False);
}

}  // namespace kivrel
