/*
 * Drives and inspects an X display over one Xlib connection, held as a void pointer that D() turns
 * back into a Display. Windows are found by walking the tree or by reading the properties a window
 * manager keeps on the root window; requests to that manager go out as client messages. Calls that
 * change something end in XSync, after which the server has processed the request, though a window
 * manager may not have acted on it yet. OpenKeyWindow comes before TakeTypedKeysyms, and the
 * methods other than Ok() need an open display.
 */
#include "tests/linux/XSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "platform/linux/X11Property.h"

namespace kivrel::test {

namespace {

Display* D(void* X) { return static_cast<Display*>(X); }

uint64_t WindowProperty(Display* X, Window W, const char* Name) {
    return OneItemProperty(X, W, XInternAtom(X, Name, False), XA_WINDOW);
}

}  // namespace

TXSession::TXSession() : FX(XOpenDisplay(nullptr)) {}
TXSession::~TXSession() {
    if (FX) XCloseDisplay(D(FX));
}

namespace {

// Depth first below Parent: a window manager puts the programs' windows
// inside frames of its own.
uint64_t FindBelow(Display* X, Window Parent, const std::string& Title) {
    Window Root = 0, Up = 0, *Children = nullptr;
    unsigned Count = 0;
    uint64_t Found = 0;
    if (!XQueryTree(X, Parent, &Root, &Up, &Children, &Count)) return 0;
    for (unsigned I = 0; I < Count && Found == 0; ++I) {
        char* Name = nullptr;
        XWindowAttributes A;
        // The title must match exactly. IsViewable means that the window and all its ancestors are
        // mapped, so a hidden namesake is passed over and the search goes on.
        if (XFetchName(X, Children[I], &Name) && Name != nullptr && Title == Name &&
            XGetWindowAttributes(X, Children[I], &A) && A.map_state == IsViewable)
            Found = Children[I];
        if (Name) XFree(Name);
        if (Found == 0) Found = FindBelow(X, Children[I], Title);
    }
    if (Children) XFree(Children);
    return Found;
}

}  // namespace

uint64_t TXSession::FindWindow(const std::string& Title) {
    return FindBelow(D(FX), DefaultRootWindow(D(FX)), Title);
}

bool TXSession::HasWindowManager() {
    return WindowProperty(D(FX), DefaultRootWindow(D(FX)), "_NET_SUPPORTING_WM_CHECK") != 0;
}

namespace {

// The 32-bit items of Window's Property of type Type.
std::vector<uint64_t> ListProperty(Display* X, Window W, const char* Name, Atom Type) {
    Atom Actual = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    std::vector<uint64_t> Items;
    // Reads at most 4096 items. A missing property or one of another type leaves the list empty,
    // but Data may still be set and is freed below.
    if (XGetWindowProperty(X, W, XInternAtom(X, Name, False), 0, 4096, False, Type, &Actual,
                           &Format, &Count, &After, &Data) == Success &&
        Actual == Type && Format == 32 && Data != nullptr) {
        // Xlib delivers items of format 32 as an array of long, 8 bytes each on 64-bit Linux, so
        // they can't be read as uint32_t.
        const auto* Longs = reinterpret_cast<const unsigned long*>(Data);
        Items.assign(Longs, Longs + Count);
    }
    if (Data) XFree(Data);
    return Items;
}

}  // namespace

bool TXSession::HasWmState(uint64_t Window, const std::string& State) {
    const Atom Wanted = XInternAtom(D(FX), State.c_str(), False);
    for (const uint64_t A : ListProperty(D(FX), static_cast<::Window>(Window), "_NET_WM_STATE", XA_ATOM))
        if (A == Wanted) return true;
    return false;
}

std::vector<uint64_t> TXSession::Stacking() {
    return ListProperty(D(FX), DefaultRootWindow(D(FX)), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

void TXSession::Maximize(uint64_t Window) {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = static_cast<::Window>(Window);
    E.xclient.message_type = XInternAtom(D(FX), "_NET_WM_STATE", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = 1;  // add
    E.xclient.data.l[1] = static_cast<long>(XInternAtom(D(FX), "_NET_WM_STATE_MAXIMIZED_VERT", False));
    E.xclient.data.l[2] = static_cast<long>(XInternAtom(D(FX), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    // The source indication of the EWMH message: 2 stands for a pager or another direct action of
    // the user.
    E.xclient.data.l[3] = 2;
    // Sent to the root window with these two masks, as EWMH asks: the window manager is the one
    // that listens there for SubstructureRedirect.
    XSendEvent(D(FX), DefaultRootWindow(D(FX)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &E);
    XSync(D(FX), False);
}

void TXSession::Activate(uint64_t Window) {
    if (HasWindowManager()) {
        XEvent E{};
        E.xclient.type = ClientMessage;
        E.xclient.window = static_cast<::Window>(Window);
        E.xclient.message_type = XInternAtom(D(FX), "_NET_ACTIVE_WINDOW", False);
        E.xclient.format = 32;
        E.xclient.data.l[0] = 2;
        E.xclient.data.l[1] = CurrentTime;
        XSendEvent(D(FX), DefaultRootWindow(D(FX)), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &E);
    } else {
        // The window must be viewable at this moment, or the server answers with a BadMatch error.
        XSetInputFocus(D(FX), static_cast<::Window>(Window), RevertToPointerRoot, CurrentTime);
    }
    XSync(D(FX), False);
}

uint64_t TXSession::ActiveWindow() {
    if (HasWindowManager())
        return WindowProperty(D(FX), DefaultRootWindow(D(FX)), "_NET_ACTIVE_WINDOW");
    ::Window W = 0;
    int Revert = 0;
    XGetInputFocus(D(FX), &W, &Revert);
    return W;
}

bool TXSession::AnyKeyDown() {
    char Keys[32];
    XQueryKeymap(D(FX), Keys);
    for (char K : Keys)
        if (K != 0) return true;
    return false;
}

bool TXSession::KeyDown(uint32_t Keycode) {
    char Keys[32];
    XQueryKeymap(D(FX), Keys);
    // One bit per keycode, eight to a byte: keycode 38 is bit 6 of byte 4. The range test comes
    // first and keeps the index within the 32 bytes.
    return Keycode < 256 && (Keys[Keycode / 8] & (1 << (Keycode % 8))) != 0;
}

std::vector<uint32_t> TXSession::KeysDown() {
    char Keys[32];
    XQueryKeymap(D(FX), Keys);
    std::vector<uint32_t> Down;
    for (uint32_t Keycode = 0; Keycode < 256; ++Keycode)
        if ((Keys[Keycode / 8] & (1 << (Keycode % 8))) != 0) Down.push_back(Keycode);
    return Down;
}

uint32_t TXSession::KeysymOf(uint32_t Keycode) {
    // The server's mapping, read afresh: Xlib caches the core one.
    XkbDescPtr Map = XkbGetMap(D(FX), XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    uint32_t Sym = 0;
    if (Map != nullptr) {
        // The macros index the map's arrays by keycode without a check of their own, so the range
        // and the number of symbols are tested first. A key that fails either test yields 0.
        if (Keycode >= Map->min_key_code && Keycode <= Map->max_key_code &&
            XkbKeyNumSyms(Map, Keycode) > 0)
            Sym = static_cast<uint32_t>(XkbKeySymEntry(Map, Keycode, 0, 0));
        XkbFreeKeyboard(Map, 0, True);
    }
    return Sym;
}

uint32_t TXSession::LockedGroup() {
    XkbStateRec State;
    XkbGetState(D(FX), XkbUseCoreKbd, &State);
    // The locked group alone, without what a held or latched group key adds. It counts from 0, as
    // LockGroup's argument does, so 1 is the second layout.
    return State.locked_group;
}

void TXSession::LockGroup(uint32_t Group) {
    XkbLockGroup(D(FX), XkbUseCoreKbd, Group);
    XSync(D(FX), False);
}

void TXSession::SetKeysym(uint32_t Keycode, uint32_t Keysym) {
    KeySym Sym = Keysym;
    // The server tells its clients of the change with MappingNotify; TakeTypedKeysyms handles this
    // connection's own.
    XChangeKeyboardMapping(D(FX), static_cast<int>(Keycode), 1, &Sym, 1);
    XSync(D(FX), False);
}

uint64_t TXSession::OpenKeyWindow(const std::string& Title) {
    Display* X = D(FX);
    const ::Window W = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 200, 100, 0, 0,
                                           WhitePixel(X, DefaultScreen(X)));
    XStoreName(X, W, Title.c_str());
    XWMHints Hints{};
    // Tells a window manager that this window relies on it for the input focus; without the focus
    // no typed keys would arrive.
    Hints.flags = InputHint;
    Hints.input = True;
    XSetWMHints(X, W, &Hints);
    // Selected before the window is mapped, or the MapNotify awaited below could be missed.
    XSelectInput(X, W, KeyPressMask | StructureNotifyMask);
    XMapWindow(X, W);
    XSync(X, False);
    // Shown once mapped: a window manager maps it when it has taken it on,
    // after whatever it was doing with a window of the same id from an
    // earlier session (a new connection gets the ids of the last one).
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    XEvent E;
    // Takes only this window's MapNotify and leaves other events in the queue. After 10 s the id
    // is returned all the same.
    while (!XCheckTypedWindowEvent(X, W, MapNotify, &E) && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FKeyWindow = W;
    return W;
}

std::vector<uint32_t> TXSession::TakeTypedKeysyms() {
    Display* X = D(FX);
    std::vector<uint32_t> Typed;
    // The round trip brings the events of keys the server has already handled into the local
    // queue, where XPending counts them.
    XSync(X, False);
    while (XPending(X) > 0) {
        XEvent E;
        XNextEvent(X, &E);
        // XLookupString reads Xlib's cached keymap, so without this refresh the presses that
        // follow would be read with the old symbols.
        if (E.type == MappingNotify) XRefreshKeyboardMapping(&E.xmapping);
        if (E.type != KeyPress || E.xkey.window != FKeyWindow) continue;
        KeySym Sym = NoSymbol;
        char Text[16];
        XLookupString(&E.xkey, Text, sizeof Text, &Sym, nullptr);
        // Shift and its like only alter the symbols of other keys and are dropped. A key without a
        // symbol is kept, as 0.
        if (!IsModifierKey(Sym)) Typed.push_back(static_cast<uint32_t>(Sym));
    }
    return Typed;
}

}  // namespace kivrel::test
