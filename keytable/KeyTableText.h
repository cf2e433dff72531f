// The key table file as the program reads it: lines split at CR LF, a lone
// CR or a lone LF; a NUL byte ends the text; every line joined back with
// CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

// The lines of Bytes, in order; a last line without a line end counts.
std::vector<std::string> SplitLines(std::string_view Bytes);

// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& Lines);

// JoinLines(SplitLines(Bytes)).
std::string KeyTableTextFromBytes(std::string_view Bytes);

}  // namespace kivrel
