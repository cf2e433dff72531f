// The keymap a compositor gives its clients, read by Kivrel's own Wayland
// connection, against a small compositor of the test's own: a seat whose
// keyboard comes later (Kivrel's uinput keyboard may be the first), the
// keymap it then gives, a new keymap and another group.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/WaylandKeymap.h"
#include "platform/linux/XkbLayout.h"

namespace kivrel {
namespace {

// The keymap text of layout names, as a compositor sends it.
std::string KeymapText(const char* Layout) {
    // The flag keeps XKB_DEFAULT_* variables of the session from filling in the empty names. A
    // list such as "fr,us" compiles to one keymap with two groups, fr as 0 and us as 1.
    xkb_context* C = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_rule_names Names{"evdev", "pc105", Layout, "", nullptr};
    xkb_keymap* K = xkb_keymap_new_from_names(C, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* Text = xkb_keymap_get_as_string(K, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string S(Text);
    // xkbcommon hands over a malloc'ed string that the caller frees; S has its own copy by now.
    free(Text);
    xkb_keymap_unref(K);
    xkb_context_unref(C);
    return S;
}

// A compositor with one seat, run on a thread of its own; Do() runs a step
// on that thread.
class TCompositor {
public:
    // The socket and the seat exist before the thread starts, so a client may connect as soon as
    // the constructor returns. The socket is made in XDG_RUNTIME_DIR, which must be set by then.
    TCompositor() {
        Display = wl_display_create();
        Socket = wl_display_add_socket_auto(Display);
        wl_global_create(Display, &wl_seat_interface, 4, this, BindSeat);
        Loop = std::thread([this] {
            while (!Stop) {
                // Neither Stop nor a queued step wakes the event loop, so the wait ends after 10
                // ms at the latest to look at both. The events that the steps send stay in the
                // clients' buffers until the flush.
                wl_event_loop_dispatch(wl_display_get_event_loop(Display), 10);
                RunSteps();
                wl_display_flush_clients(Display);
            }
        });
    }
    ~TCompositor() {
        Stop = true;
        // The thread must have ended before the display is destroyed, since it dispatches on it
        // without a lock. Steps still queued at that point may never run.
        Loop.join();
        wl_display_destroy_clients(Display);
        wl_display_destroy(Display);
    }
    // Returns once the step is queued, not when it has run. What the step captures by reference
    // must therefore outlive it, and a test waits for the effect with ChangeArrives.
    void Do(std::function<void()> Step) {
        std::lock_guard<std::mutex> L(Lock);
        Steps.push_back(std::move(Step));
    }
    // On the compositor's thread.
    void SetCapabilities(uint32_t Caps) {
        Capabilities = Caps;
        for (wl_resource* S : Seats) wl_seat_send_capabilities(S, Caps);
    }
    void SendKeymap(const std::string& Text) {
        // Kept as well as sent, so that a keyboard created later gets the same text from
        // get_keyboard.
        Keymap = Text;
        for (wl_resource* K : Keyboards) SendKeymapTo(K);
    }
    void SendGroup(uint32_t Group) {
        // Serial 1 and three empty modifier masks: only the group, counted from 0, carries news.
        for (wl_resource* K : Keyboards) wl_keyboard_send_modifiers(K, 1, 0, 0, 0, Group);
    }

    const char* Socket = nullptr;
    std::string Keymap;  // given to each keyboard as it comes

private:
    static void BindSeat(wl_client* Client, void* Data, uint32_t Version, uint32_t Id) {
        auto* C = static_cast<TCompositor*>(Data);
        wl_resource* R = wl_resource_create(Client, &wl_seat_interface, static_cast<int>(Version), Id);
        // Static because libwayland keeps the pointer to this table rather than a copy. The
        // entries must stand in the order of the protocol's requests.
        static const struct wl_seat_interface Seat = {
            [](wl_client*, wl_resource*, uint32_t) {},  // get_pointer
            [](wl_client* Client, wl_resource* Seat, uint32_t Id) {
                auto* C = static_cast<TCompositor*>(wl_resource_get_user_data(Seat));
                wl_resource* K = wl_resource_create(Client, &wl_keyboard_interface,
                                                    wl_resource_get_version(Seat), Id);
                C->Keyboards.push_back(K);
                if (!C->Keymap.empty()) C->SendKeymapTo(K);
            },
            [](wl_client*, wl_resource*, uint32_t) {},  // get_touch
            [](wl_client*, wl_resource*) {},            // release
        };
        wl_resource_set_implementation(R, &Seat, C, nullptr);
        C->Seats.push_back(R);
        // Zero until SetCapabilities has run, which tells the client that the seat has no keyboard
        // yet. A client that binds later learns the current value here.
        wl_seat_send_capabilities(R, C->Capabilities);
    }
    void SendKeymapTo(wl_resource* Keyboard) {
        const int Fd = memfd_create("keymap", MFD_CLOEXEC);
        // The size counts the terminating NUL, which belongs to the text format on the wire.
        const size_t Size = Keymap.size() + 1;
        [[maybe_unused]] ssize_t N = write(Fd, Keymap.c_str(), Size);
        wl_keyboard_send_keymap(Keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, Fd,
                                static_cast<uint32_t>(Size));
        // libwayland duplicates the descriptor when it queues the event, so this one can go before
        // the flush.
        close(Fd);
    }
    void RunSteps() {
        std::vector<std::function<void()>> Now;
        {
            std::lock_guard<std::mutex> L(Lock);
            // The steps are taken out under the lock but run without it, so a step may itself call
            // Do(), and the test's thread never waits for a running step.
            Now.swap(Steps);
        }
        for (auto& S : Now) S();
    }

    wl_display* Display = nullptr;
    std::thread Loop;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::vector<std::function<void()>> Steps;
    std::vector<wl_resource*> Seats, Keyboards;
    uint32_t Capabilities = 0;
};

// Waits (a few seconds at most) until Live reports a change.
bool ChangeArrives(TWaylandKeymap& Live) {
    // 300 rounds of 10 ms make about 3 s when nothing arrives. TakeChanges runs in each round
    // whatever poll returned, so a change that needs several reads is picked up too.
    for (int I = 0; I < 300; ++I) {
        pollfd P{Live.ConnectionFd(), POLLIN, 0};
        poll(&P, 1, 10);
        if (Live.TakeChanges()) return true;
    }
    return false;
}

TEST(WaylandKeymap, TheSeatsKeymapOnceItHasAKeyboardThenEveryChange) {
    const auto Runtime = std::filesystem::path(testing::TempDir()) / ("wl-" + std::to_string(getpid()));
    std::filesystem::create_directories(Runtime);
    // Set before the compositor is created, as its socket goes there; the process id in the path
    // keeps parallel runs apart.
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    auto Owned = std::make_unique<TCompositor>();
    TCompositor& Compositor = *Owned;
    setenv("WAYLAND_DISPLAY", Compositor.Socket, 1);

    std::string Why;
    auto Live = TWaylandKeymap::Open(Why);
    ASSERT_NE(Live, nullptr) << Why;
    EXPECT_FALSE(Live->HasKeymap()) << "a seat without a keyboard has no keymap";

    // The keyboard comes: its keymap follows.
    Compositor.Do([&] {
        // The keymap is stored before the keyboard is announced, so it is there when the client
        // answers the capability with get_keyboard.
        Compositor.Keymap = KeymapText("de");
        Compositor.SetCapabilities(WL_SEAT_CAPABILITY_KEYBOARD);
    });
    ASSERT_TRUE(ChangeArrives(*Live));
    ASSERT_TRUE(Live->HasKeymap());
    EXPECT_EQ(Live->Layout()->VkKeyScanA('z'), 'Y') << "de: z where us has Y";

    Compositor.Do([&] { Compositor.SendKeymap(KeymapText("fr")); });
    ASSERT_TRUE(ChangeArrives(*Live));
    EXPECT_EQ(Live->Layout()->VkKeyScanA('a'), 'Q') << "fr: a where us has Q";

    Compositor.Do([&] { Compositor.SendKeymap(KeymapText("fr,us")); });
    ASSERT_TRUE(ChangeArrives(*Live));
    EXPECT_EQ(Live->Layout()->BaseGroup(), 0u);
    // The same keymap with the other group: "a" moves from Q's key on fr to its own on us, without
    // a new keymap being sent.
    Compositor.Do([&] { Compositor.SendGroup(1); });
    ASSERT_TRUE(ChangeArrives(*Live));
    EXPECT_EQ(Live->Layout()->BaseGroup(), 1u);
    EXPECT_EQ(Live->Layout()->VkKeyScanA('a'), 'A') << "us, the second group";
    EXPECT_FALSE(Live->TakeChanges()) << "nothing new";

    // The compositor gone: the keymap of before stays, the socket is no
    // longer one to watch.
    const int Fd = Live->ConnectionFd();
    // Destroying the compositor closes the client's socket. The loop below keeps calling
    // TakeChanges until it has noticed and ConnectionFd turns to -1.
    Owned.reset();
    for (int I = 0; I < 300 && Live->ConnectionFd() >= 0; ++I) {
        pollfd P{Fd, POLLIN, 0};
        poll(&P, 1, 10);
        Live->TakeChanges();
    }
    EXPECT_EQ(Live->ConnectionFd(), -1);
    EXPECT_TRUE(Live->HasKeymap());
    Live.reset();
    unsetenv("WAYLAND_DISPLAY");
}

TEST(WaylandKeymap, NothingWithoutACompositor) {
    setenv("WAYLAND_DISPLAY", "no-such-compositor", 1);
    std::string Why;
    EXPECT_EQ(TWaylandKeymap::Open(Why), nullptr);
    EXPECT_FALSE(Why.empty());
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace kivrel
