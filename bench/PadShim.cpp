// A pad for the real kivrel where no device is: preloaded into the
// program (LD_PRELOAD), it attaches an SDL virtual pad (two axes, a hat,
// four buttons) as soon as the program brings up SDL's joysticks, and
// takes orders on a Unix socket ($KIVREL_PAD_SOCKET), one line each:
//   b N 0|1     button N (0..3) up or down
//   a X Y       axes 0 and 1 (-32768..32767)
//   h V         hat 0 (SDL_HAT_* bits)
// and answers each with the CLOCK_MONOTONIC time, in ns, at which the pad
// changed. A kernel pad's device node becomes readable when it changes:
// this pad's node is a FIFO ($KIVREL_PAD_FIFO, made here), which is what
// SDL_JoystickPath answers for it, written one byte at each change.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

SDL_Joystick* Pad = nullptr;
int PadDevice = -1;
int FifoWriter = -1;
std::string FifoPath;

long long Now() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return T.tv_sec * 1000000000LL + T.tv_nsec;
}

void Changed() {
    if (FifoWriter >= 0) {
        const char Byte = 1;
        [[maybe_unused]] const ssize_t N = write(FifoWriter, &Byte, 1);
    }
}

void Serve(int Listener) {
    for (;;) {
        const int Client = accept(Listener, nullptr, nullptr);
        if (Client < 0) return;
        // One stream each way: a socket cannot seek between reads and writes.
        FILE* In = fdopen(Client, "r");
        FILE* Out = fdopen(dup(Client), "w");
        char Line[128];
        while (fgets(Line, sizeof Line, In) != nullptr) {
            int A = 0, B = 0;
            long long When = -1;
            if (Pad == nullptr) {
            } else if (sscanf(Line, "b %d %d", &A, &B) == 2) {
                SDL_JoystickSetVirtualButton(Pad, A, static_cast<Uint8>(B));
                When = Now();
            } else if (sscanf(Line, "a %d %d", &A, &B) == 2) {
                SDL_JoystickSetVirtualAxis(Pad, 0, static_cast<Sint16>(A));
                SDL_JoystickSetVirtualAxis(Pad, 1, static_cast<Sint16>(B));
                When = Now();
            } else if (sscanf(Line, "h %d", &A) == 1) {
                SDL_JoystickSetVirtualHat(Pad, 0, static_cast<Uint8>(A));
                When = Now();
            }
            if (When >= 0) Changed();
            fprintf(Out, "%lld\n", When);
            fflush(Out);
        }
        fclose(Out);
        fclose(In);
    }
}

void Attach() {
    SDL_VirtualJoystickDesc Desc{};
    Desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    Desc.naxes = 2;
    Desc.nhats = 1;
    Desc.nbuttons = 4;
    Desc.name = "Kivrel bench pad";
    PadDevice = SDL_JoystickAttachVirtualEx(&Desc);
    if (PadDevice < 0) {
        fprintf(stderr, "pad shim: %s\n", SDL_GetError());
        return;
    }
    Pad = SDL_JoystickOpen(PadDevice);
    if (const char* F = getenv("KIVREL_PAD_FIFO")) {
        FifoPath = F;
        unlink(F);
        if (mkfifo(F, 0600) == 0) FifoWriter = open(F, O_RDWR | O_NONBLOCK);
    }
    const char* Path = getenv("KIVREL_PAD_SOCKET");
    if (Path == nullptr) return;
    const int Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    strncpy(Address.sun_path, Path, sizeof Address.sun_path - 1);
    unlink(Path);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Listener, 1) != 0) {
        perror("pad shim: socket");
        return;
    }
    std::thread(Serve, Listener).detach();
}

}  // namespace

extern "C" {

int SDL_InitSubSystem(Uint32 Flags) {
    using TInit = int (*)(Uint32);
    static const auto Real = reinterpret_cast<TInit>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int Result = Real(Flags);
    if (Result == 0 && (Flags & SDL_INIT_JOYSTICK) && Pad == nullptr)
        Attach();
    return Result;
}

const char* SDL_JoystickPath(SDL_Joystick* Joystick) {
    if (Joystick == Pad && !FifoPath.empty()) return FifoPath.c_str();
    using TPath = const char* (*)(SDL_Joystick*);
    static const auto Real = reinterpret_cast<TPath>(dlsym(RTLD_NEXT, "SDL_JoystickPath"));
    return Real(Joystick);
}

}  // extern "C"
