// Benchmarks of kivrel-check's source paths on the shapes that once took
// time growing with the square of their size: keystrokes in one list on one
// line and a long text: (--build), many roots (--source). Each runs at two
// sizes, the second eight times the first; tools/bench.sh checks that the
// time per item grows less than threefold from one to the other (eightfold
// were it quadratic).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/reliability/LargeTables.h"
#include "tools/kivrel-check/Build.h"

using namespace kivrel;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
    static const fs::path F = [] {
        fs::path P = fs::temp_directory_path() / ("kivrel-source-bench-" + std::to_string(getpid()));
        fs::create_directories(P);
        return P;
    }();
    return F;
}

std::string Write(const char* Name, const std::string& Bytes) {
    const std::string P = (Folder() / Name).string();
    std::ofstream(P, std::ios::binary) << Bytes;
    return P;
}

template <class TRun>
void Measure(benchmark::State& State, size_t Items, TRun&& Run) {
    for (auto _ : State) {
        std::ostringstream O, E;
        if (Run(O, E) != 0) {
            State.SkipWithError(E.str().c_str());
            return;
        }
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Items));
}

void BM_BuildKeysOnOneLine(benchmark::State& State) {
    const auto Keys = static_cast<size_t>(State.range(0));
    const std::string Src = Write("keys.yaml", test::OneLineKeysSource(Keys));
    Measure(State, Keys, [&](std::ostream& O, std::ostream& E) {
        return check::RunBuild((Folder() / "keys.ini").string(), Src, TBuiltinLayout::US101, O, E);
    });
}

void BM_BuildLongText(benchmark::State& State) {
    const auto Bytes = static_cast<size_t>(State.range(0));
    const std::string Src = Write("text.yaml", test::LongTextSource(Bytes));
    Measure(State, Bytes, [&](std::ostream& O, std::ostream& E) {
        return check::RunBuild((Folder() / "text.ini").string(), Src, TBuiltinLayout::US101, O, E);
    });
}

void BM_SourceOfManyRoots(benchmark::State& State) {
    const auto Roots = static_cast<size_t>(State.range(0));
    const std::string Table = Write("roots.ini", test::ManyRootsTable(Roots));
    Measure(State, Roots, [&](std::ostream& O, std::ostream& E) {
        return check::RunSource((Folder() / "roots.yaml").string(), Table, TBuiltinLayout::US101, O, E);
    });
}

}  // namespace

BENCHMARK(BM_BuildKeysOnOneLine)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLongText)->Arg(640 << 10)->Arg(5 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceOfManyRoots)->Arg(1250)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Folder());
    return 0;
}
