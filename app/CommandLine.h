// The program's command line, the same on every platform: --help and
// --version print and end, anything else starts the window. The platform's
// entry point says where the text goes (stdout, a console, a box).
//
// - "--help", "-h" (and "/?" on Windows): the usage, exit 0.
// - "--version": "Kivrel VERSION", exit 0.
// - Any other argument that starts with "--", unless the platform accepts
//   it (Accepted: Kivrel.exe's --user-table): the usage after a line
//   naming it, exit 2.
// - Everything else starts Kivrel, which reads no argument: single-dash
//   ones are the toolkit's (Qt's -platform, -display, ...).
// The first argument that decides wins. The texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

enum class TCommand { Run, Help, Version, Unknown };

struct TCommandLine {
    TCommand Command = TCommand::Run;
    std::string Unknown;  // the argument refused, for TCommand::Unknown
};

TCommandLine ParseCommandLine(const std::vector<std::string>& Args, bool WindowsStyle,
                              const std::vector<std::string_view>& Accepted = {});

// What the usage names, as the platform spells it (UTF-8).
struct TUsagePlaces {
    std::string Program;       // "kivrel", "Kivrel.exe"
    std::string KeyTable;      // the table's full path from the working directory
    std::string Settings;      // the settings file; empty when there is none
    std::string ToolkitNote;   // one more line about the options, or empty
};

std::string UsageText(const TUsagePlaces& Places);
std::string VersionText();
// "kivrel: unknown option --x" and the usage.
std::string UnknownOptionText(const TCommandLine& Line, const TUsagePlaces& Places);
// The exit code of a command that does not run the window: 0, or 2.
int CommandExitCode(TCommand Command);

}  // namespace kivrel
