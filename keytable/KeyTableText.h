// The key table file as the program reads it: lines split at CR LF, a lone
// CR or a lone LF; a NUL byte ends the text; every line joined back with
// CR LF.
#pragma once

#include <string>
#include <string_view>

namespace kivrel {

// JoinLines(SplitLines(Bytes)) (base/SysUtils.h).
std::string KeyTableTextFromBytes(std::string_view Bytes);

}  // namespace kivrel
