/*
 * Turns the argument list into one call of a mode's runner and passes that runner's exit code
 * back. Parsing fills one vector per mode, and the vector that is not empty names the mode; with
 * none filled, the plain check runs on the positional file. Combinations of options and the files
 * to be written are checked next, before the runner is called. Both parse errors and the
 * TUsageError thrown by these checks end in the Fail lambda, which prints the reason with the
 * usage and gives 2.
 */
#include "tools/kivrel-check/CommandLine.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "keyboard/BuiltinLayouts.h"
#include "tools/kivrel-check/Build.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/Cost.h"
#include "tools/kivrel-check/Sheet.h"

namespace kivrel::check {

namespace {

namespace fs = std::filesystem;

const char* const Usage =
    "usage: kivrel-check [--layout us|jp106] [--json] [--strict] KEYTABLE\n"
    "       kivrel-check [--layout us|jp106] --cost TEXTFILE KEYTABLE [--min-coverage PERCENT]\n"
    "       kivrel-check [--layout us|jp106] --sheet OUT.svg KEYTABLE\n"
    "       kivrel-check [--layout us|jp106] --build OUT.ini SOURCE.yaml [--strict]\n"
    "       kivrel-check [--layout us|jp106] --source OUT.yaml KEYTABLE [--force]\n";

// Thrown by the checks that follow parsing and caught at the end of RunCommandLine, so a helper
// that throws it has to be called inside that try block.
struct TUsageError {
    std::string Message;
};

// Whether A and B name one file: the same file where both exist, else
// the same path once made absolute and normal.
bool SameFile(const std::string& A, const std::string& B) {
    std::error_code E;
    // equivalent compares the files themselves, so a symbolic or hard link to an input counts as
    // that input. The error_code overloads keep a failing lookup from throwing.
    if (fs::exists(A, E) && fs::exists(B, E)) return fs::equivalent(A, B, E);
    // An output that does not exist yet has no identity to compare, so paths are compared instead:
    // "a/../t.ini" and "t.ini" come out equal.
    return fs::weakly_canonical(A, E) == fs::weakly_canonical(B, E);
}

// Whether the file at Path reads as a table source: a .yaml or .yml name,
// or a line "roots:" in its first 64 KB, and no <root0>.
bool HoldsSource(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::string Head(1 << 16, '\0');
    In.read(Head.data(), static_cast<std::streamsize>(Head.size()));
    // Cuts the buffer to what was read. A file that cannot be opened gives an empty Head, and then
    // the extension alone decides.
    Head.resize(static_cast<size_t>(In.gcount()));
    // Must come before the extension test: a key table saved under a .yaml name is still a table.
    if (Head.find("<root0>") != std::string::npos) return false;
    const fs::path Ext = fs::path(Path).extension();
    if (Ext == ".yaml" || Ext == ".yml") return true;
    // Only a line that begins with "roots:" counts, either the first one or one right after a line
    // feed; an indented one does not match.
    return Head.rfind("roots:", 0) == 0 || Head.find("\nroots:") != std::string::npos;
}

// Whether the file at Path holds a key table: a <root0> in its first 64 KB.
bool HoldsTable(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::string Head(1 << 16, '\0');
    In.read(Head.data(), static_cast<std::streamsize>(Head.size()));
    Head.resize(static_cast<size_t>(In.gcount()));
    return Head.find("<root0>") != std::string::npos;
}

// Refuses Out as the file a mode writes when it is one of Inputs.
void NotAnInput(const std::string& Mode, const std::string& Out, const std::vector<std::string>& Inputs) {
    for (const std::string& In : Inputs)
        if (SameFile(Out, In))
            throw TUsageError{Mode + " would write " + Out + " over its own input " + In +
                              ": give the file to write first, then a different file to read"};
}

}  // namespace

int RunCommandLine(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err) {
    CLI::App App("Checks a Kivrel key table, builds one from its source and back, draws its "
                 "sheet and measures what typing a text costs.",
                 "kivrel-check");
    // The same options on every system: CLI11 would read "/x" as an option
    // on Windows, and a path may begin so.
    App.allow_windows_style_options(false);
    std::string LayoutName = "us";
    bool Json = false, Strict = false, Force = false;
    double MinCoverage = DefaultMinCoverage;
    std::vector<std::string> Cost, Sheet, Build, Source, Files;
    App.add_option("--layout", LayoutName, "the keyboard layout that stands in for the live one")
        ->check(CLI::IsMember({"us", "jp106"}));
    App.add_flag("--json", Json, "print the tree, or the error, as JSON");
    App.add_flag("--strict", Strict, "warnings make the exit code 1 (and --build writes nothing)");
    App.add_flag("--force", Force, "--source writes over an existing OUT.yaml");
    auto* CostOpt = App.add_option("--cost", Cost, "the commits that type TEXTFILE with KEYTABLE")
                        ->expected(2)->type_name("TEXTFILE KEYTABLE");
    auto* Coverage = App.add_option("--min-coverage", MinCoverage,
                                    "--cost fails below this share of the text spelled (default 90)")
                         ->check(CLI::Range(0.0, 100.0))->type_name("PERCENT");
    auto* SheetOpt = App.add_option("--sheet", Sheet, "draw KEYTABLE's cheat sheet into OUT.svg")
                         ->expected(2)->type_name("OUT.svg KEYTABLE");
    auto* BuildOpt = App.add_option("--build", Build, "write the key table OUT.ini of SOURCE.yaml")
                         ->expected(2)->type_name("OUT.ini SOURCE.yaml");
    auto* SourceOpt = App.add_option("--source", Source, "write the source OUT.yaml of KEYTABLE")
                          ->expected(2)->type_name("OUT.yaml KEYTABLE");
    App.add_option("KEYTABLE", Files, "the key table to check (without a mode)");
    // Excludes each pair in both directions, so after a successful parse at most one of the four
    // vectors is filled and the order of the Mode chain below does not matter.
    for (auto* A : {CostOpt, SheetOpt, BuildOpt, SourceOpt})
        for (auto* B : {CostOpt, SheetOpt, BuildOpt, SourceOpt})
            if (A != B) A->excludes(B);
    App.footer(Usage);

    const auto Fail = [&](const std::string& Message) {
        Err << "kivrel-check: " << Message << '\n' << Usage << "(kivrel-check --help tells more)\n";
        return 2;
    };
    try {
        App.parse(Argc, Argv);
    } catch (const CLI::CallForHelp&) {
        Out << App.help();
        return 0;
    } catch (const CLI::ArgumentMismatch& E) {
        // "--source: At least 2 required but received 1": say which files.
        const std::string What = E.what();
        // The option is looked up by the text before the first colon, "--source" in the example.
        // If that names no option, or one without a type name, the library's own message is shown.
        const CLI::Option* O = App.get_option_no_throw(What.substr(0, What.find(':')));
        if (O == nullptr || O->get_type_name().empty()) return Fail(What);
        const bool TooMany = What.find("At Most") != std::string::npos;
        return Fail(O->get_name() + " takes two files right after it, " + O->get_type_name() +
                    (TooMany ? ", and no more" : " (a file before the option is none of them)"));
    } catch (const CLI::ParseError& E) {
        return Fail(E.what());
    }
    // The IsMember check lets only two names through, so whatever is not jp106 here is us.
    const TBuiltinLayout Layout =
        LayoutName == "jp106" ? TBuiltinLayout::JP106 : TBuiltinLayout::US101;
    try {
        const std::string Mode = !Cost.empty() ? "--cost" : !Sheet.empty() ? "--sheet"
                                 : !Build.empty() ? "--build" : !Source.empty() ? "--source" : "";
        // A third file after a mode's two lands in the positional list, as does a file placed
        // before the mode option; either one is refused here.
        if (!Mode.empty() && !Files.empty())
            throw TUsageError{Files.front() + " stands outside " + Mode + ", which takes its two files " +
                              "right after it"};
        if (Json && !Mode.empty()) throw TUsageError{"--json goes with the plain check only"};
        // Tests whether the option was given, not its value: MinCoverage holds a default even when
        // the user says nothing.
        if (*Coverage && Mode != "--cost") throw TUsageError{"--min-coverage goes with --cost"};
        if (Strict && Mode != "" && Mode != "--build") throw TUsageError{"--strict goes with the plain check or --build"};
        if (Force && Mode != "--source") throw TUsageError{"--force goes with --source"};
        // The text comes first and the key table second. This mode prints only to the streams, so
        // it needs no check of an output file.
        if (Mode == "--cost") return RunCostReport(Cost[0], Cost[1], Layout, Out, Err, MinCoverage);
        if (Mode == "--sheet") {
            NotAnInput(Mode, Sheet[0], {Sheet[1]});
            std::error_code E;
            // Catches swapped arguments, which NotAnInput misses because the two files differ:
            // "--sheet table.ini new.svg" would draw over table.ini. The is_regular_file test
            // comes first so that a FIFO or device is not opened just to look inside.
            if (fs::is_regular_file(Sheet[0], E) && (HoldsTable(Sheet[0]) || HoldsSource(Sheet[0])))
                throw TUsageError{"--sheet would write a drawing over " + Sheet[0] +
                                  ", which holds a key table or its source: the sheet to write comes first, "
                                  "kivrel-check --sheet OUT.svg " + Sheet[0]};
            return RunSheet(Sheet[0], Sheet[1], Layout, Err);
        }
        if (Mode == "--build") {
            NotAnInput(Mode, Build[0], {Build[1]});
            std::error_code E;
            // Only a source is protected here. An existing key table may be replaced, so building
            // again into the same OUT.ini works without --force.
            if (fs::is_regular_file(Build[0], E) && HoldsSource(Build[0]))
                throw TUsageError{"--build would write a key table over " + Build[0] +
                                  ", which holds a table source: the table to write comes first, "
                                  "kivrel-check --build OUT.ini " + Build[0]};
            return RunBuild(Build[0], Build[1], Layout, Out, Err, Strict);
        }
        if (Mode == "--source") {
            NotAnInput(Mode, Source[0], {Source[1]});
            std::error_code E;
            // symlink_status does not follow links, so a symbolic link whose target is missing
            // still counts as existing and needs --force.
            if (!Force && fs::exists(fs::symlink_status(Source[0], E)))
                throw TUsageError{Source[0] + " exists: --source writes a new source and would replace "
                                  "what is there (your edits among it); give another name, or --force"};
            return RunSource(Source[0], Source[1], Layout, Out, Err);
        }
        // Reached only without a mode, when the files can come from nowhere but the positional
        // list. RunCheck takes a single path, so both none and several are usage errors.
        if (Files.size() != 1)
            throw TUsageError{Files.empty() ? "no key table to check" : "one key table at a time"};
        return RunCheck(Files[0], Layout, Json, Out, Err, Strict);
    } catch (const TUsageError& E) {
        return Fail(E.Message);
    }
}

}  // namespace kivrel::check
