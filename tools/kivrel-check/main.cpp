// kivrel-check: checks a key table as the program would load it.
//   kivrel-check [--layout us|jp106] [--json] FILE
//   kivrel-check [--layout us|jp106] --cost TEXTFILE KEYTABLE
//   kivrel-check [--layout us|jp106] --sheet OUT.svg KEYTABLE
//   kivrel-check [--layout us|jp106] --build OUT.ini SOURCE.yaml
//   kivrel-check [--layout us|jp106] --source OUT.yaml KEYTABLE
#include <iostream>
#include <string>
#include <vector>

#include "keyboard/BuiltinLayouts.h"
#include "tools/kivrel-check/Build.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"
#include "tools/kivrel-check/Sheet.h"

namespace {

int Usage() {
    std::cerr << "usage: kivrel-check [--layout us|jp106] [--json] FILE\n"
                 "       kivrel-check [--layout us|jp106] --cost TEXTFILE KEYTABLE\n"
                 "       kivrel-check [--layout us|jp106] --sheet OUT.svg KEYTABLE\n"
                 "       kivrel-check [--layout us|jp106] --build OUT.ini SOURCE.yaml\n"
                 "       kivrel-check [--layout us|jp106] --source OUT.yaml KEYTABLE\n";
    return 2;
}

}  // namespace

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
    TBuiltinLayout Layout = TBuiltinLayout::US101;
    bool Json = false;
    std::string Mode;
    std::vector<std::string> Files;
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--layout") {
            if (++I == argc) return Usage();
            const auto L = BuiltinLayoutByName(argv[I]);
            if (!L) {
                std::cerr << "kivrel-check: unknown layout '" << argv[I] << "' (us or jp106)\n";
                return 2;
            }
            Layout = *L;
        } else if (A == "--json") {
            Json = true;
        } else if (A == "--cost" || A == "--sheet" || A == "--build" || A == "--source") {
            if (!Mode.empty()) return Usage();
            Mode = A;
        } else if (A == "--help" || A == "-h") {
            Usage();
            return 0;
        } else if (A.size() > 1 && A[0] == '-' && A != "-") {
            std::cerr << "kivrel-check: unknown option " << A << '\n';
            return Usage();
        } else {
            Files.push_back(A);
        }
    }
    try {
        if (Mode == "--cost") {
            if (Files.size() != 2 || Json) return Usage();
            return check::RunCostReport(Files[0], Files[1], Layout, std::cout, std::cerr);
        }
        if (Mode == "--sheet") {
            if (Files.size() != 2 || Json) return Usage();
            return check::RunSheet(Files[0], Files[1], Layout, std::cerr);
        }
        if (Mode == "--build" || Mode == "--source") {
            if (Files.size() != 2 || Json) return Usage();
            return Mode == "--build" ? check::RunBuild(Files[0], Files[1], Layout, std::cout, std::cerr)
                                     : check::RunSource(Files[0], Files[1], Layout, std::cout, std::cerr);
        }
        if (Files.size() != 1) return Usage();
        return check::RunCheck(Files[0], Layout, Json, std::cout, std::cerr);
    } catch (const std::exception& E) {
        std::cerr << "kivrel-check: " << E.what() << '\n';
        return 1;
    }
}
