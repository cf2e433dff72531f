// The check of one key table file, as kivrel-check prints it.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"

namespace kivrel::check {

// Reads and builds Path with Layout. Success: 0 and a one-line summary
// (or the JSON tree) on Out. A table that fails to build, or an empty
// text: 1 with "FILE:LINE:COLUMN: message (in <element>)" on Err (or a
// JSON error on Out). A table source (YAML) in its place: 1, saying to
// build it. A file that cannot be opened: 2. A table that loads but holds
// what can never work (a key code outside 0..255) gets a warning with its
// place on Err for each; with Strict, warnings make it 1.
int RunCheck(const std::string& Path, TBuiltinLayout Layout, bool Json, std::ostream& Out,
             std::ostream& Err, bool Strict = false);

// Reads and builds the key table at Path with Layout for a report: 0 with
// Table set, or the exit code (2 the file cannot be opened, 1 the table
// does not build) after the message on Err.
int LoadTableForReport(const std::string& Path, TBuiltinLayout Layout,
                       std::unique_ptr<TKeyToString>& Table, std::ostream& Err);

}  // namespace kivrel::check
