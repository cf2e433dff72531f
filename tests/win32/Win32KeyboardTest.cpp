// The live keyboard under the system: what the layout answers and which
// events a keystroke really produces.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "base/SysUtils.h"
#include "keyboard/KeyboardUnit.h"
#include "platform/win32/Win32Keyboard.h"
#include "tests/win32/Win32Testing.h"

#include <windows.h>

namespace kivrel {
namespace {

using testing::HaveDisplay;
using testing::WaitFor;

struct TLayoutCase {
    char Ch;
    int32_t VirtualKey;
    bool Shift;
};

// Keys every Latin layout, the Japanese one included, puts in one place.
const TLayoutCase LayoutCases[] = {
    {'a', 0x41, false}, {'k', 0x4B, false}, {'z', 0x5A, false}, {'A', 0x41, true},
    {'K', 0x4B, true},  {'0', 0x30, false}, {'9', 0x39, false}, {' ', 0x20, false},
};

TEST(Win32Keyboard, LayoutLookupAndCharToKeyAgree) {
    KIVREL_REQUIRE_DISPLAY();
    TWin32Keyboard Keyboard;
    TKeyboardScope Scope(Keyboard);
    for (const TLayoutCase& Case : LayoutCases) {
        SCOPED_TRACE(std::string(1, Case.Ch));
        const int16_t Answer = Keyboard.VkKeyScanA(Case.Ch);
        EXPECT_EQ(Answer, ::VkKeyScanA(Case.Ch));
        EXPECT_EQ(Answer & 0xFF, Case.VirtualKey);
        int32_t Key = -1;
        bool Shift = !Case.Shift, Ctrl = true, Alt = true, Kana = true;
        CharToKey(Case.Ch, Key, Shift, Ctrl, Alt, Kana);
        EXPECT_EQ(Key, Case.VirtualKey);
        EXPECT_EQ(Shift, Case.Shift);
        EXPECT_FALSE(Ctrl);
        EXPECT_FALSE(Alt);
        EXPECT_FALSE(Kana);
    }
}

// The low-level hook sees every injected event, in order, before any
// window does.
std::vector<std::pair<DWORD, bool>>* GHookEvents = nullptr;

LRESULT CALLBACK KeyboardHook(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HC_ACTION && GHookEvents != nullptr) {
        const auto* Event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(LParam);
        if ((Event->flags & LLKHF_INJECTED) != 0) {
            DWORD Key = Event->vkCode;
            // The system reports a generic modifier by its left-hand key.
            if (Key == VK_LSHIFT || Key == VK_RSHIFT) Key = VK_SHIFT;
            if (Key == VK_LCONTROL || Key == VK_RCONTROL) Key = VK_CONTROL;
            if (Key == VK_LMENU || Key == VK_RMENU) Key = VK_MENU;
            GHookEvents->emplace_back(Key, (Event->flags & LLKHF_UP) != 0);
        }
    }
    return ::CallNextHookEx(nullptr, Code, WParam, LParam);
}

// A focused window of our own, so the keystrokes type into nothing else.
class TSwallowWindow {
public:
    TSwallowWindow() {
        FWindow =
            ::CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 600, 200, 100,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SetForegroundWindow(FWindow);
        ::SetFocus(FWindow);
    }
    ~TSwallowWindow() { ::DestroyWindow(FWindow); }
    HWND Get() const { return FWindow; }

private:
    HWND FWindow;
};

using TEvents = std::vector<std::pair<DWORD, bool>>;  // key, released

// The injected events that Send produces, as the low-level hook sees them;
// waits for Count of them.
TEvents InjectedEvents(const std::function<void()>& Send, size_t Count) {
    TSwallowWindow Swallow;
    TEvents Events;
    GHookEvents = &Events;
    HHOOK Hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, ::GetModuleHandleW(nullptr), 0);
    EXPECT_NE(Hook, nullptr);
    Send();
    const bool AllSeen = WaitFor([&] { return Events.size() >= Count; });
    if (Hook != nullptr) ::UnhookWindowsHookEx(Hook);
    GHookEvents = nullptr;
    EXPECT_TRUE(AllSeen) << "saw " << Events.size() << " of " << Count << " events";
    return Events;
}

struct TSendCase {
    const char* Name;
    int32_t VirtualKey;
    bool Shift, Ctrl;
    bool Throws;
    TEvents Expected;
};

TEST(Win32Keyboard, SendKeyInjectsItsEventsAndLeavesNoModifierDown) {
    KIVREL_REQUIRE_DISPLAY();
    // clang-format off
    const TSendCase Cases[] = {
        {"Shift+A", 0x41, true, false, false,
         {{VK_SHIFT, false}, {VK_CONTROL, true}, {VK_KANA, true}, {VK_MENU, true},
          {0x41, false}, {0x41, true},
          {VK_MENU, true}, {VK_KANA, true}, {VK_CONTROL, true}, {VK_SHIFT, true}}},
        // Outside 0..255: the key is left out, the modifiers still framed.
        {"Ctrl+256", 256, false, true, true,
         {{VK_SHIFT, true}, {VK_CONTROL, false}, {VK_KANA, true}, {VK_MENU, true},
          {VK_MENU, true}, {VK_KANA, true}, {VK_CONTROL, true}, {VK_SHIFT, true}}},
    };
    // clang-format on
    TWin32Keyboard Keyboard;
    TKeyboardScope Scope(Keyboard);
    for (const TSendCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        bool Threw = false;
        const TEvents Events = InjectedEvents(
            [&] {
                try {
                    SendKey(Case.VirtualKey, Case.Shift, Case.Ctrl, false, false);
                } catch (const ERangeError&) {
                    Threw = true;
                }
            },
            Case.Expected.size());
        EXPECT_EQ(Threw, Case.Throws);
        EXPECT_EQ(Events, Case.Expected);
        EXPECT_EQ(::GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
        EXPECT_EQ(::GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
        EXPECT_EQ(::GetAsyncKeyState(VK_MENU) & 0x8000, 0);
    }
}

}  // namespace
}  // namespace kivrel
