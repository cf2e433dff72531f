// SDL's virtual pad with a device node, as the kernel gives a real pad:
// a FIFO that SDL_JoystickPath answers for it (this file's definition
// stands in for SDL's in the test programs) and that gets a byte at each
// change of the pad, so it becomes readable when the pad reports input.
// It counts how often SDL has read it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace kivrel::test {

class TVirtualPad {
public:
    struct TShape {
        int Axes = 2;
        int Hats = 0;
        bool Node = true;  // false: no node, as SDL's own virtual pads
    };
    // SDL's joystick subsystem must be up. Ok() tells whether it worked.
    explicit TVirtualPad(TShape Shape);
    TVirtualPad() : TVirtualPad(TShape{}) {}
    ~TVirtualPad();
    TVirtualPad(const TVirtualPad&) = delete;
    TVirtualPad& operator=(const TVirtualPad&) = delete;

    bool Ok() const noexcept { return FPad != nullptr; }
    const std::string& Error() const noexcept { return FError; }
    // SDL's readings of the pad (SDL_JoystickUpdate) since it was plugged in.
    uint64_t Reads() const noexcept { return FReads; }
    // Each changes the pad and reports it on the node.
    void Stick(Sint16 X, Sint16 Y);
    void Button(int N, bool Down);
    void Hat(Uint8 Value);
    // The node ends (its reader sees the end of the file), then the pad goes.
    void Unplug();

private:
    void Report();
    SDL_Joystick* FPad = nullptr;
    int FIndex = -1;
    std::string FDir, FNode;
    int FWriter = -1;
    std::string FError;
    uint64_t FReads = 0;
};

}  // namespace kivrel::test
