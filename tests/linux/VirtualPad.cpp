/*
 * Pairs an SDL virtual joystick with a FIFO that plays its device node. The constructor enters the
 * opened pad and its FIFO path in a table, and the SDL_JoystickPath defined here looks there
 * before it asks SDL. A change sets SDL's virtual state first and writes its byte second, so
 * whoever wakes on the node finds the new state at SDL's next update. SDL's Update callback counts
 * the readings, and Unplug undoes both halves.
 */
#include "tests/linux/VirtualPad.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

std::map<SDL_Joystick*, std::string>& Nodes() {
    static std::map<SDL_Joystick*, std::string> Map;
    return Map;
}

}  // namespace

// The node of a pad made here; SDL's own answer for every other.
extern "C" const char* SDL_JoystickPath(SDL_Joystick* Joystick) {
    const auto It = Nodes().find(Joystick);
    if (It != Nodes().end()) return It->second.c_str();
    using TPath = const char* (*)(SDL_Joystick*);
    // RTLD_NEXT searches the objects after this one, so the call reaches SDL's definition and not
    // this function again.
    static const auto Sdl = reinterpret_cast<TPath>(dlsym(RTLD_NEXT, "SDL_JoystickPath"));
    return Sdl != nullptr ? Sdl(Joystick) : nullptr;
}

namespace kivrel::test {

TVirtualPad::TVirtualPad(TShape Shape) {
    SDL_VirtualJoystickDesc Desc{};
    Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    Desc.naxes = static_cast<Uint16>(Shape.Axes);
    Desc.nhats = static_cast<Uint16>(Shape.Hats);
    Desc.nbuttons = 4;
    Desc.name = "Kivrel test pad";
    Desc.userdata = this;
    Desc.Update = [](void* Pad) { ++static_cast<TVirtualPad*>(Pad)->FReads; };
    FIndex = SDL_JoystickAttachVirtualEx(&Desc);
    if (FIndex < 0) {
        FError = SDL_GetError();
        return;
    }
    FPad = SDL_JoystickOpen(FIndex);
    if (FPad == nullptr) {
        FError = SDL_GetError();
        return;
    }
    FReads = 0;  // SDL reads a pad as it opens it
    if (!Shape.Node) return;
    char Template[] = "/tmp/kivrel-pad-XXXXXX";
    if (mkdtemp(Template) == nullptr) {
        FError = "no temporary folder";
        return;
    }
    FDir = Template;
    FNode = FDir + "/event0";
    // Read and write: the node has a writer from the start, so that a
    // reader sees the end of the file only at the unplugging.
    if (mkfifo(FNode.c_str(), 0600) != 0 ||
        (FWriter = open(FNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        FError = "no FIFO at " + FNode;
        return;
    }
    Nodes()[FPad] = FNode;
}

TVirtualPad::~TVirtualPad() {
    Unplug();
    if (!FDir.empty()) {
        unlink(FNode.c_str());
        rmdir(FDir.c_str());
    }
}

void TVirtualPad::Report() {
    if (FWriter < 0) return;
    const char Event = 1;
    // The FIFO is non-blocking: when it is full the write fails instead of hanging, and the reader
    // still has bytes to wake it.
    [[maybe_unused]] const ssize_t N = write(FWriter, &Event, 1);
}

void TVirtualPad::Stick(Sint16 X, Sint16 Y) {
    SDL_JoystickSetVirtualAxis(FPad, 0, X);
    SDL_JoystickSetVirtualAxis(FPad, 1, Y);
    Report();
}

void TVirtualPad::Button(int N, bool Down) {
    SDL_JoystickSetVirtualButton(FPad, N, Down ? 1 : 0);
    Report();
}

void TVirtualPad::Hat(Uint8 Value) {
    SDL_JoystickSetVirtualHat(FPad, 0, Value);
    Report();
}

void TVirtualPad::Unplug() {
    if (FWriter >= 0) close(FWriter);
    // Together with the null FPad below, this makes a second Unplug do nothing, so the destructor
    // may follow an explicit one.
    FWriter = -1;
    if (FPad != nullptr) {
        Nodes().erase(FPad);
        SDL_JoystickClose(FPad);
        SDL_JoystickDetachVirtual(FIndex);
    }
    FPad = nullptr;
}

}  // namespace kivrel::test
