#include "app/CommandLine.h"

#include "app/KivrelVersion.h"

namespace kivrel {

TCommandLine ParseCommandLine(const std::vector<std::string>& Args, bool WindowsStyle) {
    for (const std::string& A : Args) {
        if (A == "--help" || A == "-h" || (WindowsStyle && A == "/?")) return {TCommand::Help, {}};
        if (A == "--version") return {TCommand::Version, {}};
        if (A.size() > 2 && A.starts_with("--")) return {TCommand::Unknown, A};
    }
    return {};
}

std::string UsageText(const TUsagePlaces& Places) {
    std::string T = "Usage: " + Places.Program + " [--help | --version]\n\n";
    T += "Kivrel turns a joystick or game pad into a keyboard: its window shows at eight\n"
         "compass points what each direction of the stick types in the current menu.\n\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n";
    if (!Places.ToolkitNote.empty()) T += Places.ToolkitNote + "\n";
    T += "\nThe key table (code page 932) is read at start, relative to the working\n"
         "directory, from:\n  " + Places.KeyTable + "\n";
    if (!Places.Settings.empty())
        T += "The settings (the menu's \"keep in front\") are kept in:\n  " + Places.Settings + "\n";
    T += "\nThe pad:\n"
         "  stick, D-pad  choose a direction; the window shows its menu\n"
         "  button 1      type the chosen direction's keys and go on to its menu\n"
         "  button 2      bring the window you were typing into back to the front\n"
         "  button 3      switch the input method on or off (the Kanji key)\n"
         "Keystrokes go to the window that has the keyboard focus.\n";
    return T;
}

std::string VersionText() { return std::string("Kivrel ") + ProgramVersion + "\n"; }

std::string UnknownOptionText(const TCommandLine& Line, const TUsagePlaces& Places) {
    return "kivrel: unknown option " + Line.Unknown + "\n\n" + UsageText(Places);
}

int CommandExitCode(TCommand Command) { return Command == TCommand::Unknown ? 2 : 0; }

}  // namespace kivrel
