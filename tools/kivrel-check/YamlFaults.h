// The YAML reader's errors put in words that say what to do, where the
// cause is plain: a tab that indents, a caption that needs quotes, a comma
// missing in { }. The place is kept inside the text.
#pragma once

#include <string>
#include <string_view>

#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

// The error for the YAML reader's message Message at At in Text (UTF-8,
// lines ended by LF): the cause and its fix at the cause's place where one
// is found, the reader's own words after it; else the reader's words at
// At, moved back to the end of the text when At lies past it.
ESourceError YamlFault(const std::string& Message, std::string_view Text, TSourcePlace At);

}  // namespace kivrel::check
