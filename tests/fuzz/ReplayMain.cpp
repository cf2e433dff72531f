// Runs a fuzz target over stored inputs without libFuzzer: every file
// named, and every file in every folder named. Exit 0 when all ran.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each argument is expanded into a list of files, and the bytes of each file go to the one target
// linked in; the targets here abort on a failed check, so the final count is printed only if no
// input failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

void Run(const std::filesystem::path& File) {
    std::ifstream In(File, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

}  // namespace

int main(int Argc, char** Argv) {
    size_t Count = 0;
    for (int I = 1; I < Argc; ++I) {
        const std::filesystem::path Path(Argv[I]);
        std::vector<std::filesystem::path> Files;
        if (std::filesystem::is_directory(Path)) {
            // Not recursive: files in subfolders are left out.
            for (const auto& E : std::filesystem::directory_iterator(Path))
                if (E.is_regular_file()) Files.push_back(E.path());
        } else if (std::filesystem::is_regular_file(Path)) {
            Files.push_back(Path);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", Argv[I]);
            // Stops at once, though inputs from earlier arguments have already run.
            return 2;
        }
        for (const auto& F : Files) {
            Run(F);
            ++Count;
        }
    }
    std::printf("%zu inputs ran\n", Count);
    // An empty folder or no arguments gives 1, so a replay of nothing does not pass.
    return Count > 0 ? 0 : 1;
}
