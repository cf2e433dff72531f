// kivrel-check's command line: each mode owns the files after it, an
// input is never written, --source keeps an existing file, --help and
// usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tools/kivrel-check/Build.h"
#include "tools/kivrel-check/CommandLine.h"

using namespace kivrel;
namespace fs = std::filesystem;

namespace {

// Calls the tool's command line inside the test process, from a working directory that holds one
// source, src.yaml, and the table built from it, t.ini. SetUp makes both files and keeps their
// bytes in Source and Table. A test passes Run the arguments after the program name, then looks at
// the exit code, at Out and Err, which hold the last run's output only, and at the files. File
// names are relative, so the tests depend on SetUp's change of directory, which TearDown undoes.
class CommandLine : public test::TScratchFolder {
protected:
    CommandLine() : TScratchFolder("kivrel-cli") {}
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, yet TearDown still runs: Previous is then empty and
        // tells it that there is nothing to undo. Previous must therefore stay unset until this
        // line is passed.
        if (!check::SourcesInThisBuild()) GTEST_SKIP() << "--build and --source are not in this build";
        TScratchFolder::SetUp();
        Previous = fs::current_path();
        fs::current_path(Dir);
        // A source a person wrote, and a table built from it.
        std::ofstream("src.yaml", std::ios::binary)
            << "roots:\n- name: a\n  menu:\n    up: {caption: a, text: a}\n";
        // A failed ASSERT in SetUp keeps the test body from running, so no test starts without
        // both files.
        ASSERT_EQ(Run({"--build", "t.ini", "src.yaml"}), 0) << Err;
        Source = Read("src.yaml");
        Table = Read("t.ini");
    }
    void TearDown() override {
        if (Previous.empty()) return;
        // Leaves Dir before the base's TearDown runs, so the process no longer stands in the
        // scratch folder by then.
        fs::current_path(Previous);
        TScratchFolder::TearDown();
    }
    static std::string Read(const std::string& P) {
        std::ifstream In(P, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    int Run(std::vector<std::string> Args) {
        Args.insert(Args.begin(), "kivrel-check");
        std::vector<const char*> Argv;
        // Argv points into the strings of Args, so Args must not change between here and the call.
        // No null pointer follows the last entry: the count passed is the only end.
        for (const auto& A : Args) Argv.push_back(A.c_str());
        std::ostringstream O, E;
        const int Code = check::RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), O, E);
        Out = O.str();
        Err = E.str();
        return Code;
    }
    fs::path Previous;
    std::string Source, Table, Out, Err;
};

// Each of these mistakes is a usage error that leaves every file as it was
// and writes none.
TEST_F(CommandLine, MistakesTouchNoFile) {
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } Cases[] = {
        // The mode's files were taken by position, whatever flag they
        // followed: this rewrote src.yaml.
        {{"src.yaml", "--source", "t.ini"}, "--source takes two files right after it, OUT.yaml KEYTABLE"},
        {{"--build", "src.yaml", "src.yaml"}, "--build would write src.yaml over its own input src.yaml"},
        {{"--build", "./x/../src.yaml", "src.yaml"}, "over its own input"},
        {{"--build", "src.yaml", "t.ini"}, "--build would write a key table over src.yaml, which holds a table source"},
        {{"--source", "t.ini", "t.ini"}, "--source would write t.ini over its own input t.ini"},
        {{"--source", "src.yaml", "t.ini"}, "src.yaml exists: --source writes a new source and would replace"},
        {{"--sheet", "t.ini", "t.ini"}, "--sheet would write t.ini over its own input"},
        {{"--sheet", "t.ini", "src.yaml"}, "--sheet would write a drawing over t.ini, which holds a key table"},
        {{"--build", "o.ini", "src.yaml", "extra"}, "--build takes two files right after it, OUT.ini SOURCE.yaml, and no more"},
        {{"--build", "o.ini", "src.yaml", "--source", "o.yaml", "t.ini"}, "excludes"},
        {{"--json", "--build", "o.ini", "src.yaml"}, "--json goes with the plain check only"},
        {{"--force", "--build", "o.ini", "src.yaml"}, "--force goes with --source"},
        {{"--min-coverage", "50", "t.ini"}, "--min-coverage goes with --cost"},
        {{"--min-coverage", "150", "--cost", "src.yaml", "t.ini"}, "--min-coverage"},
        {{"--layout", "de", "t.ini"}, "--layout"},
        {{"--bogus", "t.ini"}, "--bogus"},
        {{}, "no key table to check"},
        {{"t.ini", "src.yaml"}, "one key table at a time"},
    };
    for (const auto& C : Cases) {
        std::string Line;
        for (const auto& A : C.Args) Line += " " + A;
        EXPECT_EQ(Run(C.Args), 2) << Line;
        // Says may be any part of the message, so a case can give just the words that tell its
        // mistake apart.
        EXPECT_NE(Err.find(C.Says), std::string::npos) << Line << ": " << Err;
        EXPECT_NE(Err.find("usage: kivrel-check"), std::string::npos) << Line;
        EXPECT_EQ(Out, "") << Line;
        // The cases share these two files, so a run that changed one would upset the later cases
        // too. EXPECT_TRUE keeps the file contents out of a failure's output.
        EXPECT_TRUE(Read("src.yaml") == Source) << Line << " changed src.yaml";
        EXPECT_TRUE(Read("t.ini") == Table) << Line << " changed t.ini";
        // Neither o.ini nor o.yaml may appear, even where the part before the mistake is a
        // complete command, as in --build o.ini src.yaml extra.
        for (const char* New : {"out.ini", "o.ini", "o.yaml"}) EXPECT_FALSE(fs::exists(New)) << Line;
    }
}

TEST_F(CommandLine, SourceWritesOverAFileOnlyWithForce) {
    ASSERT_EQ(Run({"--source", "new.yaml", "t.ini"}), 0) << Err;
    // This text has no "roots:" in it, so finding that word after the run with --force proves the
    // file was replaced.
    std::ofstream("new.yaml", std::ios::binary) << "# my edits\n";
    EXPECT_EQ(Run({"--source", "new.yaml", "t.ini"}), 2);
    EXPECT_EQ(Read("new.yaml"), "# my edits\n");
    EXPECT_EQ(Run({"--source", "new.yaml", "t.ini", "--force"}), 0) << Err;
    EXPECT_NE(Read("new.yaml").find("roots:"), std::string::npos);
    // And the options may stand anywhere: each mode owns its two files.
    EXPECT_EQ(Run({"--layout", "jp106", "--build", "u.ini", "src.yaml"}), 0) << Err;
    EXPECT_EQ(Run({"--build", "v.ini", "src.yaml", "--layout", "jp106", "--strict"}), 0) << Err;
    // Table was built without --layout. Its one key is the letter a, so a build with jp106 has to
    // give the same bytes.
    EXPECT_TRUE(Read("u.ini") == Table && Read("v.ini") == Table);
}

TEST_F(CommandLine, HelpGoesToStdoutWithExitZero) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(Err, "");
    for (const char* Mode : {"--cost", "--sheet", "--build", "--source", "--min-coverage", "--strict", "--force"})
        EXPECT_NE(Out.find(Mode), std::string::npos) << Mode;
    EXPECT_EQ(Run({"-h"}), 0);
}

}  // namespace
