/*
 * Keeps a winmm joystick capture alive through refusals and unplugs, and lays the hat over the
 * stick. FWindow being nonzero says that a capture is wanted, FTaken that the system has granted
 * it; the rest of the state has meaning only between the two. One timer, set through Schedule,
 * drives Tick: it tries the capture again while that is not held and reads the pad once it is.
 * Tick keeps the hat's position, and AdjustMessage writes it into the messages the system posts by
 * itself. Both narrow FHeldAtTake.
 */
#include "platform/win32/Win32Joystick.h"

#include <windows.h>
#include <mmsystem.h>

#include "base/SysUtils.h"
#include "ui/JoyInput.h"

namespace kivrel {

namespace {

HWND ToHwnd(THandle Window) { return reinterpret_cast<HWND>(Window); }

class TSystemWinmm : public TWinmmApi {
public:
    uint32_t SetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs, bool Changed) override {
        return ::joySetCapture(ToHwnd(Window), JoyId, PeriodMs, Changed ? TRUE : FALSE);
    }
    uint32_t ReleaseCapture(uint32_t JoyId) override { return ::joyReleaseCapture(JoyId); }
    bool HasPov(uint32_t JoyId) override {
        JOYCAPSW Caps{};
        if (::joyGetDevCapsW(JoyId, &Caps, sizeof Caps) != JOYERR_NOERROR) return false;
        return (Caps.wCaps & JOYCAPS_HASPOV) != 0;
    }
    uint32_t ReadPosition(uint32_t JoyId, TJoyReading& Reading) override {
        JOYINFOEX Info{};
        Info.dwSize = sizeof Info;
        Info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_RETURNPOV;
        const MMRESULT Result = ::joyGetPosEx(JoyId, &Info);
        // Reading is left untouched on an error, so a caller's fresh TJoyReading keeps its
        // defaults, a centred hat among them. TryCapture relies on this.
        if (Result != JOYERR_NOERROR) return Result;
        Reading = TJoyReading{Info.dwXpos, Info.dwYpos, Info.dwButtons, Info.dwPOV};
        return 0;
    }
};

// The timer lives on a message-only window of the source's own: WM_TIMER
// comes through the GUI thread's loop (an error box's too), as the
// capture's messages do.
const wchar_t* const TimerWindowClass = L"TKivrelJoystickTimer";
constexpr UINT_PTR TimerId = 1;

LRESULT CALLBACK TimerWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_TIMER && WParam == TimerId) {
        // Null until MakeTimerWindow has stored the source, after the window's creation messages
        // have gone by.
        auto* Source =
            reinterpret_cast<TWinmmJoystick*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
        if (Source != nullptr) Source->Tick();
        return 0;
    }
    return ::DefWindowProcW(Window, Msg, WParam, LParam);
}

HWND MakeTimerWindow(TWinmmJoystick* Source) {
    HINSTANCE Instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    // The class is registered once per module; a second source finds it here and only makes its
    // own window.
    if (!::GetClassInfoExW(Instance, TimerWindowClass, &Class)) {
        Class = WNDCLASSEXW{};
        Class.cbSize = sizeof Class;
        Class.lpfnWndProc = TimerWndProc;
        Class.hInstance = Instance;
        Class.lpszClassName = TimerWindowClass;
        if (::RegisterClassExW(&Class) == 0) throw Exception("RegisterClassExW failed");
    }
    HWND Window = ::CreateWindowExW(0, TimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, Instance, nullptr);
    if (Window == nullptr) throw Exception("CreateWindowExW failed");
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Source));
    return Window;
}

// The hat's direction as a stick position, to the nearest of the eight;
// false while centred (or any value past a whole turn).
bool HatPosition(uint32_t Pov, uint32_t& X, uint32_t& Y) {
    if (Pov >= 36000) return false;
    static constexpr int8_t DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};  // clockwise from up
    static constexpr int8_t DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    // Adding half an octant rounds to the nearest direction, and % 8 wraps the last half back to
    // up. 9000 gives 11250 / 4500 = 2, right: X 0xFFFF, Y 0x8000. 35000 gives 37250 / 4500 = 8, so
    // 0, up.
    const uint32_t Octant = ((Pov + 2250) / 4500) % 8;
    const auto End = [](int8_t D) -> uint32_t { return D == 0 ? 0x8000 : D < 0 ? 0 : 0xFFFF; };
    X = End(DX[Octant]);
    Y = End(DY[Octant]);
    return true;
}

}  // namespace

TWinmmApi& SystemWinmm() {
    static TSystemWinmm System;
    return System;
}

TWinmmJoystick::TWinmmJoystick(TWinmmApi& Api) : FApi(Api) {}

TWinmmJoystick::~TWinmmJoystick() {
    if (FTaken) FApi.ReleaseCapture(FJoyId);
    // Destroying the window ends its timer too, so no Tick reaches a dead source.
    if (FTimerWindow != nullptr) ::DestroyWindow(static_cast<HWND>(FTimerWindow));
}

uint32_t TWinmmJoystick::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                       bool Changed) {
    // A source holds one capture at a time: the earlier one is given up first, with its timer and
    // hat state.
    if (FWindow != 0) JoyReleaseCapture(FJoyId);
    if (!::IsWindow(ToHwnd(Window))) return FApi.SetCapture(Window, JoyId, PeriodMs, Changed);
    FWindow = Window;
    FJoyId = JoyId;
    FPeriodMs = PeriodMs;
    FChanged = Changed;
    // Must come before TryCapture and Schedule: without a timer window Schedule does nothing, and
    // no retry would ever run.
    if (FTimerWindow == nullptr) FTimerWindow = MakeTimerWindow(this);
    const uint32_t Result = FApi.SetCapture(Window, JoyId, PeriodMs, Changed);
    if (Result == 0) {
        FTaken = true;
        TryCapture();  // the rest of taking it
    } else {
        Schedule(RetryMs);
    }
    Report(FTaken);
    return Result;
}

uint32_t TWinmmJoystick::JoyReleaseCapture(uint32_t JoyId) {
    if (FWindow == 0 || JoyId != FJoyId) return FApi.ReleaseCapture(JoyId);
    // Kept because FTaken is cleared below, yet still decides whether the system has anything to
    // release.
    const bool Taken = FTaken;
    FWindow = 0;
    FTaken = false;
    FHatHeld = false;
    Schedule(0);
    ReportPad(false);
    // Nothing was captured while the tries went on.
    return Taken ? FApi.ReleaseCapture(JoyId) : 0;
}

// Called with the system's capture just taken (FTaken), or to try again.
bool TWinmmJoystick::TryCapture() {
    if (!FTaken) {
        if (FApi.SetCapture(FWindow, FJoyId, FPeriodMs, FChanged) != 0) return false;
        FTaken = true;
    }
    FHasPov = FApi.HasPov(FJoyId);
    FHatHeld = false;
    TJoyReading Reading;
    // Four bits, as many buttons as the capture's messages carry. With buttons 1 and 3 down the
    // mask is 0x5.
    FHeldAtTake = FApi.ReadPosition(FJoyId, Reading) == 0 ? Reading.Buttons & 0xF : 0;
    uint32_t X = 0, Y = 0;
    if (FHasPov && HatPosition(Reading.Pov, X, Y)) {
        FHatHeld = true;
        FHatX = X;
        FHatY = Y;
        // A hat already pressed at the take is posted now, since Tick posts only changes.
        Post(MM_JOY1MOVE, Reading.Buttons, X, Y);
    }
    Schedule(FHasPov ? FPeriodMs : RetryMs);
    return true;
}

void TWinmmJoystick::Lose() {
    FApi.ReleaseCapture(FJoyId);
    FTaken = false;
    FHatHeld = false;
    Schedule(RetryMs);
    Report(false);
}

void TWinmmJoystick::Report(bool Taken) { ReportPad(Taken); }

void TWinmmJoystick::Schedule(uint32_t IntervalMs) {
    HWND Timer = static_cast<HWND>(FTimerWindow);
    // SetTimer on a running timer starts its countdown again, so an unchanged interval is left
    // alone.
    if (Timer == nullptr || IntervalMs == FInterval) return;
    if (IntervalMs == 0)
        ::KillTimer(Timer, TimerId);
    else
        ::SetTimer(Timer, TimerId, IntervalMs, nullptr);
    FInterval = IntervalMs;
}

void TWinmmJoystick::Tick() {
    // KillTimer does not remove a WM_TIMER already queued, so a tick can still come after the
    // release.
    if (FWindow == 0) return Schedule(0);
    if (!::IsWindow(ToHwnd(FWindow))) {
        // The window went without a release: nothing to capture for.
        JoyReleaseCapture(FJoyId);
        return;
    }
    if (!FTaken) {
        // A failed try changes nothing: the timer goes on at RetryMs.
        if (TryCapture()) Report(true);
        return;
    }
    TJoyReading Reading;
    if (FApi.ReadPosition(FJoyId, Reading) != 0) return Lose();
    // Comes before the hat check, so that a pad without a hat also has its releases noticed.
    Observe(Reading.Buttons);
    if (!FHasPov) return;
    uint32_t X = 0, Y = 0;
    if (HatPosition(Reading.Pov, X, Y)) {
        // Positions are compared, not angles: a hat drifting from 4500 to 5000 stays in octant 1
        // and posts nothing.
        if (FHatHeld && X == FHatX && Y == FHatY) return;
        FHatHeld = true;
        FHatX = X;
        FHatY = Y;
        Post(MM_JOY1MOVE, Reading.Buttons, X, Y);
    } else if (FHatHeld) {
        FHatHeld = false;
        Post(MM_JOY1MOVE, Reading.Buttons, Reading.X, Reading.Y);
    }
}

// Bits can only be cleared: 0x5 with button 3 alone still held becomes 0x4, and a button pressed
// later never enters the mask.
void TWinmmJoystick::Observe(uint32_t Held) { FHeldAtTake &= Held; }

void TWinmmJoystick::Post(uint32_t Msg, uint32_t Buttons, uint32_t X, uint32_t Y) {
    ::PostMessageW(ToHwnd(FWindow), Msg, Buttons & 0xF, static_cast<LPARAM>(JoyLParam(X, Y)));
}

bool TWinmmJoystick::AdjustMessage(THandle Window, TMessage& Message) {
    if (!FTaken || Window != FWindow) return true;
    const bool Down = Message.Msg == MM_JOY1BUTTONDOWN;
    if (Message.Msg != MM_JOY1MOVE && !Down && Message.Msg != MM_JOY1BUTTONUP) return true;
    const uint32_t Held = static_cast<uint32_t>(Message.WParam) & 0xF;
    // Bits 8 to 11 name the button that changed. Button 1 going down is 0x0101: Held 1, Pressed 1,
    // dropped while FHeldAtTake has bit 0.
    const uint32_t Pressed = (static_cast<uint32_t>(Message.WParam) >> 8) & 0xF;
    // A button that was down when the pad was taken presses nothing till
    // it has been let go.
    const bool Stale = Down && Pressed != 0 && (Pressed & ~FHeldAtTake) == 0;
    // Runs for moves and releases as well: button 1 coming up (0x0100) has Held 0, which clears
    // the mask and lets the next press through.
    Observe(Held);
    if (Stale) return false;
    if (FHatHeld && Message.Msg != MM_JOY1BUTTONUP)
        Message.LParam = JoyLParam(FHatX, FHatY);
    return true;
}

}  // namespace kivrel
