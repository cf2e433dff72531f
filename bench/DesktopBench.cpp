// The running costs of the real kivrel on an X display, as a user meets
// them:
//   kivrel_desktop_bench startup PROGRAM DIR RUNS
//       time from starting PROGRAM in DIR to its window being viewable
//   kivrel_desktop_bench idle PROGRAM DIR SECONDS
//       CPU time and times on the CPU (all threads) while it waits
//   kivrel_desktop_bench latency PROGRAM DIR COMMITS
//       pad button 1 down to the KeyPress at a client window holding the
//       focus; DIR's key table must type a key at the stick's up direction
// With $KIVREL_PAD_SHIM set, PROGRAM gets that pad (PadShim.cpp) preloaded.
// Prints one line of "name value" pairs.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/X11Property.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Thrown, so that the program started is ended on the way out.
struct TFailure {
    std::string Why;
};
[[noreturn]] void Fail(const std::string& Why) { throw TFailure{Why}; }

long long NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return T.tv_sec * 1000000000LL + T.tv_nsec;
}

struct TProgram {
    pid_t Pid = -1;
    std::string Socket, Fifo;

    TProgram(const std::string& Program, const std::string& Dir) {
        std::vector<std::string> Env;
        for (char** E = environ; *E != nullptr; ++E) Env.push_back(*E);
        const std::string Tag = std::to_string(getpid());
        if (const char* Shim = getenv("KIVREL_PAD_SHIM")) {
            Socket = (fs::temp_directory_path() / ("kivrel-pad-" + Tag + ".sock")).string();
            Fifo = (fs::temp_directory_path() / ("kivrel-pad-" + Tag + ".fifo")).string();
            Env.push_back(std::string("LD_PRELOAD=") + Shim);
            Env.push_back("KIVREL_PAD_SOCKET=" + Socket);
            // KIVREL_PAD_NODE=0: a pad without a device node, which Kivrel
            // reads every period (SDL's virtual pads, pads read through hidraw).
            const char* Node = getenv("KIVREL_PAD_NODE");
            if (Node == nullptr || strcmp(Node, "0") != 0) Env.push_back("KIVREL_PAD_FIFO=" + Fifo);
        }
        std::vector<char*> EnvP;
        for (auto& E : Env) EnvP.push_back(E.data());
        EnvP.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addchdir_np(&Actions, Dir.c_str());
        char* Argv[] = {const_cast<char*>(Program.c_str()), nullptr};
        if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, EnvP.data()) != 0)
            Fail("cannot start " + Program);
        posix_spawn_file_actions_destroy(&Actions);
    }
    ~TProgram() {
        kill(Pid, SIGTERM);
        int Exit = 0;
        waitpid(Pid, &Exit, 0);
        if (!Socket.empty()) unlink(Socket.c_str()), unlink(Fifo.c_str());
    }
};

bool Viewable(Display* X, Window W) {
    XWindowAttributes A;
    return XGetWindowAttributes(X, W, &A) && A.map_state == IsViewable;
}

// The process that made W (_NET_WM_PID, as Qt sets it); 0 for none.
pid_t OwnerOf(Display* X, Window W) {
    static const Atom Pid = XInternAtom(X, "_NET_WM_PID", False);
    return static_cast<pid_t>(kivrel::OneItemProperty(X, W, Pid, XA_CARDINAL));
}

// Pid's viewable window titled "Kivrel", framed or not; 0 for none.
Window FindKivrel(Display* X, pid_t Pid, Window Under, int Depth = 0) {
    Window Root, Parent, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(X, Under, &Root, &Parent, &Children, &Count)) return 0;
    Window Found = 0;
    for (unsigned I = 0; I < Count && Found == 0; ++I) {
        char* Name = nullptr;
        if (XFetchName(X, Children[I], &Name) && Name != nullptr) {
            if (strcmp(Name, "Kivrel") == 0 && OwnerOf(X, Children[I]) == Pid &&
                Viewable(X, Children[I]))
                Found = Children[I];
            XFree(Name);
        }
        if (Found == 0 && Depth < 1) Found = FindKivrel(X, Pid, Children[I], Depth + 1);
    }
    if (Children) XFree(Children);
    return Found;
}

Window WaitForKivrel(Display* X, pid_t Pid, int TimeoutMs = 20000) {
    const auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (Clock::now() < End) {
        if (const Window W = FindKivrel(X, Pid, DefaultRootWindow(X))) return W;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Fail("no Kivrel window");
}

// CPU time (ns) and times put on a CPU, summed over Pid's threads.
std::pair<long long, long long> Scheduled(pid_t Pid) {
    long long Ns = 0, Slices = 0;
    for (const auto& Task : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/task")) {
        std::ifstream In(Task.path() / "schedstat");
        long long Run = 0, Wait = 0, Count = 0;
        if (In >> Run >> Wait >> Count) Ns += Run, Slices += Count;
    }
    return {Ns, Slices};
}

double Percentile(std::vector<double> V, double P) {
    std::sort(V.begin(), V.end());
    const size_t I = std::min(V.size() - 1, static_cast<size_t>(P / 100.0 * V.size()));
    return V[I];
}

int Startup(const std::string& Program, const std::string& Dir, int Runs, Display* X) {
    std::vector<double> Ms;
    for (int R = 0; R < Runs; ++R) {
        const auto Start = Clock::now();
        TProgram P(Program, Dir);
        WaitForKivrel(X, P.Pid);
        Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
    }
    printf("startup_ms_median %.1f startup_ms_min %.1f startup_ms_max %.1f runs %d\n",
           Percentile(Ms, 50), *std::min_element(Ms.begin(), Ms.end()),
           *std::max_element(Ms.begin(), Ms.end()), Runs);
    return 0;
}

int Idle(const std::string& Program, const std::string& Dir, double Seconds, Display* X) {
    TProgram P(Program, Dir);
    WaitForKivrel(X, P.Pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up's own work done
    const auto [Ns0, Slices0] = Scheduled(P.Pid);
    const auto T0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    const auto [Ns1, Slices1] = Scheduled(P.Pid);
    const double Wall = std::chrono::duration<double>(Clock::now() - T0).count();
    const double Cpu = (Ns1 - Ns0) / 1e9;
    printf("idle_cpu_percent %.4f wakeups_per_s %.2f cpu_ms %.2f seconds %.1f\n", Cpu / Wall * 100,
           (Slices1 - Slices0) / Wall, Cpu * 1e3, Wall);
    return 0;
}

// The shim's control socket.
struct TPad {
    FILE* In = nullptr;  // one stream each way: a socket cannot seek
    FILE* Out = nullptr;
    explicit TPad(const std::string& Path) {
        const auto End = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int S = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un A{};
            A.sun_family = AF_UNIX;
            strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
            if (connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0) {
                In = fdopen(S, "r");
                Out = fdopen(dup(S), "w");
                return;
            }
            close(S);
            if (Clock::now() > End) Fail("no pad at " + Path + " (is KIVREL_PAD_SHIM set?)");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TPad() { fclose(Out), fclose(In); }
    long long Send(const std::string& Line) {
        fprintf(Out, "%s\n", Line.c_str());
        fflush(Out);
        long long When = -1;
        if (fscanf(In, "%lld", &When) != 1 || When < 0) Fail("the pad refused " + Line);
        return When;
    }
};

// Waits for an event of Type on the client window; its arrival time (ns), or -1.
long long WaitEvent(Display* X, int Type, int TimeoutMs) {
    const long long End = NowNs() + TimeoutMs * 1000000LL;
    for (;;) {
        while (XPending(X)) {
            XEvent E;
            XNextEvent(X, &E);
            if (E.type == Type) return NowNs();
        }
        const long long Left = (End - NowNs()) / 1000000;
        if (Left <= 0) return -1;
        pollfd P{ConnectionNumber(X), POLLIN, 0};
        poll(&P, 1, static_cast<int>(Left));
    }
}

int Latency(const std::string& Program, const std::string& Dir, int Commits, Display* X) {
    if (!getenv("KIVREL_PAD_SHIM")) Fail("latency needs KIVREL_PAD_SHIM");
    TProgram P(Program, Dir);
    WaitForKivrel(X, P.Pid);
    TPad Pad(P.Socket);
    // The application being typed into: a window holding the focus.
    const Window Client = XCreateSimpleWindow(X, DefaultRootWindow(X), 400, 400, 200, 100, 0, 0, 0);
    XSelectInput(X, Client, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XStoreName(X, Client, "kivrel-bench-client");
    XMapWindow(X, Client);
    if (WaitEvent(X, MapNotify, 5000) < 0) Fail("the client window did not map");
    Pad.Send("a 0 -32768");  // up: the direction the table types at
    std::mt19937 Random(13);
    // Longer than a poll period (a release must be seen before the next
    // press), and spread over several, off any multiple of one.
    std::uniform_int_distribution<int> Gap(35, 95);  // ms
    std::vector<double> Ms;
    // Kivrel's window takes the focus once after it shows: the client
    // takes it back and keeps it for a while before the first commit.
    const auto Focused = [&] {
        Window Focus = 0;
        int Revert = 0;
        XGetInputFocus(X, &Focus, &Revert);
        return Focus == Client;
    };
    for (int Stable = 0; Stable < 10;) {
        if (!Focused()) {
            Stable = 0;
            XSetInputFocus(X, Client, RevertToParent, CurrentTime);
        } else {
            ++Stable;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int I = 0; I < Commits; ++I) {
        if (!Focused()) Fail("the client lost the focus");
        std::this_thread::sleep_for(std::chrono::milliseconds(Gap(Random)));
        const long long Down = Pad.Send("b 0 1");
        const long long Key = WaitEvent(X, KeyPress, 2000);
        if (Key < 0)
            Fail("no key arrived after button 1 (commit " + std::to_string(I) + ", focus " +
                 (Focused() ? "on the client)" : "elsewhere)"));
        Ms.push_back((Key - Down) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(Gap(Random)));
        Pad.Send("b 0 0");
        WaitEvent(X, KeyRelease, 500);
        while (XPending(X)) {  // the rest of the keystroke's events
            XEvent E;
            XNextEvent(X, &E);
        }
    }
    double Sum = 0;
    for (double V : Ms) Sum += V;
    printf("latency_ms_p50 %.2f latency_ms_p99 %.2f latency_ms_max %.2f latency_ms_mean %.2f commits %d\n",
           Percentile(Ms, 50), Percentile(Ms, 99), *std::max_element(Ms.begin(), Ms.end()),
           Sum / Ms.size(), Commits);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: kivrel_desktop_bench startup|idle|latency PROGRAM DIR N\n", stderr);
        return 2;
    }
    Display* X = XOpenDisplay(nullptr);
    if (X == nullptr) {
        fputs("kivrel_desktop_bench: no X display\n", stderr);
        return 1;
    }
    const std::string Mode = argv[1];
    const std::string Program = fs::absolute(argv[2]).string();
    const std::string Dir = argv[3];
    try {
        if (Mode == "startup") return Startup(Program, Dir, atoi(argv[4]), X);
        if (Mode == "idle") return Idle(Program, Dir, atof(argv[4]), X);
        if (Mode == "latency") return Latency(Program, Dir, atoi(argv[4]), X);
        Fail("unknown mode " + Mode);
    } catch (const TFailure& F) {
        fprintf(stderr, "kivrel_desktop_bench: %s\n", F.Why.c_str());
        return 1;
    }
}
