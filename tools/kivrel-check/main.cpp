// kivrel-check: checks a key table as the program would load it, builds
// one from its source and back, draws its sheet and measures the cost of
// a text (CommandLine.h; kivrel-check --help).
#include <iostream>

#include "tools/kivrel-check/CommandLine.h"

int main(int argc, char** argv) {
    try {
        return kivrel::check::RunCommandLine(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& E) {
        std::cerr << "kivrel-check: " << E.what() << '\n';
        return 1;
    }
}
