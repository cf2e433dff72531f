// kivrel-check: checks a key table as the program would load it, builds
// one from its source and back, draws its sheet and measures the cost of
// a text (CommandLine.h; kivrel-check --help).
#include <iostream>

#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/CommandLine.h"

int main(int argc, char** argv) {
    using namespace kivrel;
    // Messages quote files: their control bytes are escaped, not printed.
    check::TTerminalText SafeOut(std::cout.rdbuf()), SafeErr(std::cerr.rdbuf());
    std::cout.rdbuf(&SafeOut);
    std::cerr.rdbuf(&SafeErr);
    struct TRestore {
        std::streambuf *Out, *Err;
        ~TRestore() {
            std::cout.flush();
            std::cerr.flush();
            std::cout.rdbuf(Out);
            std::cerr.rdbuf(Err);
        }
    } Restore{SafeOut.Target(), SafeErr.Target()};
    try {
        return check::RunCommandLine(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& E) {
        std::cerr << "kivrel-check: " << E.what() << '\n';
        return 1;
    }
}
