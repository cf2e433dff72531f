// Preloaded into an installed kivrel (LD_PRELOAD) so that a test can use it
// from outside as a user would, without any test code in the program: a
// virtual pad the test moves, and a log of the texts the program paints.
//   KIVREL_TEST_PAD=FIFO        lines "axes X Y", "button N 0|1", "sync"
//   KIVREL_TEST_PAINT_LOG=FILE  "paint" when a painter starts on a device,
//                               "text X Y TEXT" for each text it draws,
//                               "seen N" once the program polled the pad
//                               after the Nth line of the FIFO
#include <SDL.h>
#include <dlfcn.h>

#include <QPointF>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex GLogLock;
FILE* GLog = nullptr;
SDL_Joystick* GPad = nullptr;
std::atomic<long> GApplied{0};  // FIFO lines applied to the pad
long GSeen = 0;                 // the last count reported as seen

void Log(const std::string& Line) {
    const std::lock_guard<std::mutex> Lock(GLogLock);
    if (GLog == nullptr) {
        const char* Path = std::getenv("KIVREL_TEST_PAINT_LOG");
        if (Path == nullptr) return;
        GLog = std::fopen(Path, "a");
        if (GLog == nullptr) return;
    }
    std::fputs((Line + "\n").c_str(), GLog);
    std::fflush(GLog);
}

template <class T>
T Next(const char* Name) {
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, Name));
}

// Applies the FIFO's lines to the virtual pad as they come.
void ReadCommands(std::string Fifo) {
    FILE* In = std::fopen(Fifo.c_str(), "r");
    if (In == nullptr) return;
    char Line[128];
    while (std::fgets(Line, sizeof Line, In) != nullptr) {
        int A = 0, B = 0;
        if (std::sscanf(Line, "axes %d %d", &A, &B) == 2) {
            SDL_JoystickSetVirtualAxis(GPad, 0, static_cast<Sint16>(A));
            SDL_JoystickSetVirtualAxis(GPad, 1, static_cast<Sint16>(B));
        } else if (std::sscanf(Line, "button %d %d", &A, &B) == 2) {
            SDL_JoystickSetVirtualButton(GPad, A, static_cast<Uint8>(B));
        }
        ++GApplied;
    }
    std::fclose(In);
}

}  // namespace

extern "C" {

// The program brings the joystick layer up: the virtual pad is attached
// then, as if it had been plugged in before the start.
int SDL_InitSubSystem(Uint32 Flags) {
    static const auto Real = Next<int (*)(Uint32)>("SDL_InitSubSystem");
    const int R = Real(Flags);
    const char* Fifo = std::getenv("KIVREL_TEST_PAD");
    if (R == 0 && (Flags & SDL_INIT_JOYSTICK) != 0 && Fifo != nullptr && GPad == nullptr) {
        SDL_VirtualJoystickDesc Desc{};
        Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        Desc.naxes = 2;
        Desc.nbuttons = 4;
        const int Index = SDL_JoystickAttachVirtualEx(&Desc);
        if (Index >= 0) GPad = SDL_JoystickOpen(Index);
        if (GPad != nullptr) std::thread(ReadCommands, std::string(Fifo)).detach();
    }
    return R;
}

// Each poll of the program starts here: what it reads next includes every
// line applied so far.
void SDL_JoystickUpdate(void) {
    static const auto Real = Next<void (*)(void)>("SDL_JoystickUpdate");
    const long Applied = GApplied.load();
    Real();
    if (Applied != GSeen) {
        GSeen = Applied;
        Log("seen " + std::to_string(Applied));
    }
}

// QPainter::QPainter(QPaintDevice*) and QPainter::drawText(const QPointF&,
// const QString&), by their linker names.
void PainterOnDevice(void* Painter, void* Device) __asm__("_ZN8QPainterC1EP12QPaintDevice");
void PainterOnDevice(void* Painter, void* Device) {
    static const auto Real = Next<void (*)(void*, void*)>("_ZN8QPainterC1EP12QPaintDevice");
    Real(Painter, Device);
    Log("paint");
}

void PainterDrawText(void* Painter, const QPointF& At, const QString& Text)
    __asm__("_ZN8QPainter8drawTextERK7QPointFRK7QString");
void PainterDrawText(void* Painter, const QPointF& At, const QString& Text) {
    static const auto Real = Next<void (*)(void*, const QPointF&, const QString&)>(
        "_ZN8QPainter8drawTextERK7QPointFRK7QString");
    Real(Painter, At, Text);
    Log("text " + std::to_string(static_cast<int>(At.x())) + " " +
        std::to_string(static_cast<int>(At.y())) + " " + Text.toStdString());
}

}  // extern "C"
