#include "platform/qt/SdlJoystick.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/SysUtils.h"

namespace kivrel {

namespace {

uint32_t AxisPosition(SDL_Joystick* Pad, int Axis) {
    if (Axis >= SDL_JoystickNumAxes(Pad)) return 0x8000;  // no such axis: centred
    return static_cast<uint32_t>(SDL_JoystickGetAxis(Pad, Axis) + 32768);
}

// Hat 0 as a stick position; false while it is centred (or absent).
bool HatPosition(SDL_Joystick* Pad, uint32_t& X, uint32_t& Y) {
    if (SDL_JoystickNumHats(Pad) < 1) return false;
    const Uint8 Hat = SDL_JoystickGetHat(Pad, 0);
    if (Hat == SDL_HAT_CENTERED) return false;
    const auto End = [](bool Low, bool High) -> uint32_t {
        if (Low == High) return 0x8000;  // neither, or both at once: the middle
        return Low ? 0 : 0xFFFF;
    };
    X = End(Hat & SDL_HAT_LEFT, Hat & SDL_HAT_RIGHT);
    Y = End(Hat & SDL_HAT_UP, Hat & SDL_HAT_DOWN);
    return true;
}

uint32_t Distance(uint32_t A, uint32_t B) { return A > B ? A - B : B - A; }

}  // namespace

TSdlJoystick::TSdlJoystick() {
    // SDL must not take SIGINT/SIGTERM from the application, and must read
    // the pad while Kivrel's window is in the background: that is the
    // whole point of the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        throw Exception(std::string("SDL: ") + SDL_GetError());
    // The state is read by polling; no events need to pile up in SDL's
    // queue, which nobody drains.
    SDL_JoystickEventState(SDL_IGNORE);
}

TSdlJoystick::~TSdlJoystick() {
    Release();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool TSdlJoystick::Capture(bool ChangedOnly) {
    FCaptured = true;
    FChangedOnly = ChangedOnly;
    SDL_JoystickUpdate();
    return OpenFirst();
}

void TSdlJoystick::Release() {
    FCaptured = false;
    Close();
}

bool TSdlJoystick::OpenFirst() {
    if (FPad != nullptr) return true;
    if (SDL_NumJoysticks() <= 0) return false;
    FPad = SDL_JoystickOpen(0);
    if (FPad == nullptr) return false;
    SDL_JoystickUpdate();
    ReadState(FX, FY, FButtons);
    // Read-only and non-blocking: SDL keeps its own descriptor and reads
    // the events; this one only tells that some came.
    const char* Node = SDL_JoystickPath(FPad);
    if (Node != nullptr && *Node != '\0')
        FWake.Reset(open(Node, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return true;
}

void TSdlJoystick::Close() {
    FWake.Reset();
    if (FPad != nullptr) SDL_JoystickClose(FPad);
    FPad = nullptr;
}

bool TSdlJoystick::TakeInput() {
    if (!FWake) return true;
    bool Input = false;
    char Buffer[1024];  // whole input events (24 bytes each) or reports
    for (;;) {
        const ssize_t N = read(FWake.Get(), Buffer, sizeof Buffer);
        if (N > 0) {
            Input = true;
        } else if (N < 0 && errno == EINTR) {
            continue;
        } else if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Input;
        } else {
            // The end, or ENODEV once the pad is gone: the node would stay
            // readable for ever. Polling finds out the rest.
            FWake.Reset();
            return true;
        }
    }
}

void TSdlJoystick::ReadState(uint32_t& X, uint32_t& Y, uint32_t& Buttons) const {
    if (!HatPosition(FPad, X, Y)) {
        X = AxisPosition(FPad, 0);
        Y = AxisPosition(FPad, 1);
    }
    Buttons = 0;
    const int Count = SDL_JoystickNumButtons(FPad);
    for (int I = 0; I < 4 && I < Count; ++I)
        if (SDL_JoystickGetButton(FPad, I)) Buttons |= 1u << I;
}

std::vector<TMessage> TSdlJoystick::Poll() {
    std::vector<TMessage> Messages;
    if (!FCaptured) return Messages;
    // Updates the open pads and finds pads plugged in since the last call.
    SDL_JoystickUpdate();
    if (FPad != nullptr && !SDL_JoystickGetAttached(FPad)) Close();
    if (FPad == nullptr) {
        OpenFirst();
        return Messages;
    }
    uint32_t X = 0, Y = 0, Buttons = 0;
    ReadState(X, Y, Buttons);
    const intptr_t Position = JoyLParam(X, Y);
    const bool Moved = Distance(X, FX) > MoveThreshold || Distance(Y, FY) > MoveThreshold;
    if (Moved || !FChangedOnly) {
        Messages.push_back(TMessage{MM_JOY1MOVE, Buttons, Position, 0});
        FX = X;
        FY = Y;
    }
    const uint32_t Pressed = Buttons & ~FButtons;
    for (uint32_t I = 0; I < 4; ++I)
        if (Pressed & (1u << I))
            Messages.push_back(TMessage{MM_JOY1BUTTONDOWN, Buttons | (0x100u << I), Position, 0});
    FButtons = Buttons;
    return Messages;
}

}  // namespace kivrel
