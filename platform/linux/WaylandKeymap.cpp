#include "platform/linux/WaylandKeymap.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "platform/linux/SwayInputs.h"
#include "platform/linux/XkbLayout.h"

namespace kivrel {

struct TWaylandKeymap::TState {
    xkb_context* Context = nullptr;
    xkb_keymap* Keymap = nullptr;
    uint32_t Group = 0;
    bool Changed = false;
    wl_registry* Registry = nullptr;
    wl_seat* Seat = nullptr;
    wl_keyboard* Keyboard = nullptr;
    ~TState() {
        if (Keyboard) wl_keyboard_destroy(Keyboard);
        if (Seat) wl_seat_destroy(Seat);
        if (Registry) wl_registry_destroy(Registry);
        if (Keymap) xkb_keymap_unref(Keymap);
        if (Context) xkb_context_unref(Context);
    }
};

namespace {

using TState = TWaylandKeymap::TState;

void OnKeymap(void* Data, wl_keyboard*, uint32_t Format, int32_t Fd, uint32_t Size) {
    auto* S = static_cast<TState*>(Data);
    if (Format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && Size > 0) {
        void* Text = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
        if (Text != MAP_FAILED) {
            // The text ends with a NUL within Size; a keymap xkbcommon does
            // not take leaves the one of before.
            const size_t Length = strnlen(static_cast<const char*>(Text), Size);
            if (xkb_keymap* K = xkb_keymap_new_from_buffer(
                    S->Context, static_cast<const char*>(Text), Length,
                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
                if (S->Keymap) xkb_keymap_unref(S->Keymap);
                S->Keymap = K;
                S->Changed = true;
            }
            munmap(Text, Size);
        }
    }
    close(Fd);
}

void OnModifiers(void* Data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                 uint32_t Group) {
    // The compositor tells the group to the client with the focus, at
    // focus and at each change.
    auto* S = static_cast<TState*>(Data);
    if (Group != S->Group) S->Changed = true;
    S->Group = Group;
}

void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener KeyboardListener = {OnKeymap, OnEnter, OnLeave,
                                               OnKey,    OnModifiers, OnRepeat};

void OnCapabilities(void* Data, wl_seat* Seat, uint32_t Caps) {
    auto* S = static_cast<TState*>(Data);
    if ((Caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && S->Keyboard == nullptr) {
        S->Keyboard = wl_seat_get_keyboard(Seat);
        wl_keyboard_add_listener(S->Keyboard, &KeyboardListener, S);
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnCapabilities, OnSeatName};

void OnGlobal(void* Data, wl_registry* Registry, uint32_t Name, const char* Interface,
              uint32_t Version) {
    auto* S = static_cast<TState*>(Data);
    // The first seat: the desktop's.
    if (S->Seat != nullptr || std::strcmp(Interface, wl_seat_interface.name) != 0) return;
    const uint32_t Use = Version < 4 ? Version : 4;
    S->Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, Use));
    wl_seat_add_listener(S->Seat, &SeatListener, S);
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

TWaylandKeymap::TWaylandKeymap(wl_display* Display)
    : FDisplay(Display), FState(std::make_unique<TState>()) {}

TWaylandKeymap::~TWaylandKeymap() {
    FSway.reset();
    FState.reset();
    wl_display_disconnect(FDisplay);
}

std::unique_ptr<TWaylandKeymap> TWaylandKeymap::Open(std::string& Why, const std::string& Device) {
    wl_display* Display = wl_display_connect(nullptr);
    if (Display == nullptr) {
        Why = "no Wayland compositor";
        return nullptr;
    }
    std::unique_ptr<TWaylandKeymap> W(new TWaylandKeymap(Display));
    TState& S = *W->FState;
    S.Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (S.Context == nullptr) {
        Why = "xkbcommon: no context";
        return nullptr;
    }
    S.Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(S.Registry, &RegistryListener, &S);
    // The globals, then the seat's capabilities, then the keyboard's keymap.
    for (int Trip = 0; Trip < 3 && S.Keymap == nullptr; ++Trip)
        if (wl_display_roundtrip(Display) < 0) {
            Why = "the Wayland connection failed";
            return nullptr;
        }
    if (S.Seat == nullptr) {
        Why = "the Wayland compositor has no seat";
        return nullptr;
    }
    S.Changed = false;
    if (!Device.empty()) W->FSway = TSwayInputs::Open(Device);
    return W;
}

bool TWaylandKeymap::HasKeymap() const noexcept { return FState->Keymap != nullptr; }

std::unique_ptr<TXkbLayout> TWaylandKeymap::Layout() const {
    const int32_t SwayGroup = FSway ? FSway->Group() : -1;
    const uint32_t Group = SwayGroup >= 0 ? static_cast<uint32_t>(SwayGroup) : FState->Group;
    return std::make_unique<TXkbLayout>(xkb_keymap_ref(FState->Keymap), Group);
}

int TWaylandKeymap::ConnectionFd() const noexcept {
    return wl_display_get_error(FDisplay) != 0 ? -1 : wl_display_get_fd(FDisplay);
}

int TWaylandKeymap::GroupFd() const noexcept { return FSway ? FSway->ConnectionFd() : -1; }

bool TWaylandKeymap::TakeChanges() {
    if (wl_display_get_error(FDisplay) != 0) return false;  // the keymap of before stands
    // What is in the socket now, read without blocking.
    if (wl_display_prepare_read(FDisplay) == 0) {
        wl_display_flush(FDisplay);
        pollfd P{wl_display_get_fd(FDisplay), POLLIN, 0};
        if (poll(&P, 1, 0) > 0)
            wl_display_read_events(FDisplay);
        else
            wl_display_cancel_read(FDisplay);
    }
    wl_display_dispatch_pending(FDisplay);
    const bool SwayChanged = FSway && FSway->TakeChanges();
    const bool Changed = FState->Changed || SwayChanged;
    FState->Changed = false;
    return Changed;
}

bool TWaylandKeymap::Sync() {
    wl_display_roundtrip(FDisplay);
    return TakeChanges();
}

}  // namespace kivrel
