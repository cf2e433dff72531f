// The cost report: how many commits spell a text with a key table.
#pragma once

#include <ostream>
#include <string>

#include "BuiltinLayouts.h"

namespace kivrel::check {

int RunCostReport(const std::string& TextPath, const std::string& KeyTablePath,
                  TBuiltinLayout Layout, std::ostream& Out, std::ostream& Err);

}  // namespace kivrel::check
