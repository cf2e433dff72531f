// kivrel-check's command line: each mode an option that owns its files,
// checked before anything is read or written.
#pragma once

#include <ostream>

namespace kivrel::check {

// Parses argv and runs the mode it names, printing on Out and Err. --help:
// the usage on Out, 0. A usage error (an unknown option, a mode with the
// wrong number of files, files left over, two modes, OUT that is one of
// the inputs or, without --force, a --source OUT that exists or a --build
// OUT that holds a table source): the reason and the usage on Err, 2, and
// no file is touched. Otherwise the mode's own exit code.
int RunCommandLine(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err);

}  // namespace kivrel::check
