// The cheat sheet: every node of a key table drawn as an SVG.
#pragma once

#include <ostream>
#include <string>

#include "BuiltinLayouts.h"

namespace kivrel::check {

int RunSheet(const std::string& OutPath, const std::string& KeyTablePath, TBuiltinLayout Layout,
             std::ostream& Err);

}  // namespace kivrel::check
