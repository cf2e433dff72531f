/*
 * Reduces the arguments to one command and builds the text and exit code that go with it. The
 * first deciding argument ends the scan, so a result carries at most one refused option. That
 * option then heads the usage, which is put together from the names the caller passes in; nothing
 * here prints or exits.
 */
#include "app/CommandLine.h"

#include <algorithm>

#include "base/KivrelVersion.h"

namespace kivrel {

TCommandLine ParseCommandLine(const std::vector<std::string>& Args, bool WindowsStyle,
                              const std::vector<std::string_view>& Accepted) {
    for (const std::string& A : Args) {
        if (A == "--help" || A == "-h" || (WindowsStyle && A == "/?")) return {TCommand::Help, {}};
        if (A == "--version") return {TCommand::Version, {}};
        // Accepted options are matched whole, and must be tested before the "--" check below,
        // which would refuse them.
        if (std::find(Accepted.begin(), Accepted.end(), A) != Accepted.end()) continue;
        // The size test lets a bare "--" through: it decides nothing, and the scan goes on to the
        // next argument.
        if (A.size() > 2 && A.starts_with("--")) return {TCommand::Unknown, A};
    }
    // No argument decided, or there were none: the defaults give Run with an empty Unknown.
    return {};
}

// Lines of at most 50 columns: they fit a terminal and a message box alike.
std::string UsageText(const TUsagePlaces& Places) {
    std::string T = "Usage: " + Places.Program + " [--help | --version]\n\n";
    T += "Kivrel turns a joystick or game pad into a\n"
         "keyboard: its window shows what each direction\n"
         "of the stick types in the current menu.\n\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n";
    if (!Places.ToolkitNote.empty()) T += Places.ToolkitNote + "\n";
    T += "\nThe key table (code page 932), read at start\n"
         "from the working directory:\n  " + Places.KeyTable + "\n";
    if (!Places.Settings.empty())
        T += "The settings (表示 > 常に手前に表示, keep in front):\n  " + Places.Settings + "\n";
    T += "\nThe pad:\n"
         "  stick, D-pad  choose a direction\n"
         "  button 1      type it, go on to its menu\n"
         "  button 2      back to the window typed into\n"
         "  button 3      input method on or off (Kanji)\n"
         "Keystrokes go to the window with the focus.\n";
    return T;
}

std::string VersionText() { return std::string("Kivrel ") + ProgramVersion + "\n"; }

std::string UnknownOptionText(const TCommandLine& Line, const TUsagePlaces& Places) {
    return "kivrel: unknown option " + Line.Unknown + "\n\n" + UsageText(Places);
}

int CommandExitCode(TCommand Command) { return Command == TCommand::Unknown ? 2 : 0; }

}  // namespace kivrel
