// kivrel-check --build and --source: a key table from its readable source,
// and the source of a key table.
#pragma once

#include <ostream>
#include <string>

#include "keyboard/BuiltinLayouts.h"

namespace kivrel::check {

// Writes OutPath, the key table (code page 932, CR LF) of the UTF-8 source
// at SourcePath, with one-byte characters checked against Layout; the
// written table is loaded back and must hold the tree the source says.
// 0 and a summary on Out; 1 with "SOURCE:LINE:COLUMN: message" on Err for
// a fault of the source (a key code outside 0..255 among them); 2 when a
// file cannot be read or written. Likely mistakes (SourceLint.h) are
// warnings with their place on Err; with Strict they are 1, nothing written.
// Whether --build and --source are in this build (not where the YAML
// library is missing: they answer exit 2 and say so).
bool SourcesInThisBuild();

int RunBuild(const std::string& OutPath, const std::string& SourcePath, TBuiltinLayout Layout,
             std::ostream& Out, std::ostream& Err, bool Strict = false);

// Writes OutPath, the source of the key table at TablePath as built with
// Layout, checked in memory: read back and built again, it gives the same
// tree. 0 and a summary on Out; 1 with the message on Err for a table that
// does not load or cannot be written as a source (a caption with bytes that
// are no code page 932 character); 2 when a file cannot be read or written.
int RunSource(const std::string& OutPath, const std::string& TablePath, TBuiltinLayout Layout,
              std::ostream& Out, std::ostream& Err);

}  // namespace kivrel::check
