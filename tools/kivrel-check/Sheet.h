// The cheat sheet: every node of a key table drawn as an SVG.
#pragma once

#include <ostream>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"

namespace kivrel::check {

// The sheet for Table as a UTF-8 SVG document on A4 portrait pages stacked
// one under the other (millimetre units). Each root gets a title and its
// tree: every node a 3 x 3 block with the eight captions at their compass
// places and the node's way from the root in the middle; a sub-menu stands
// to the right of the node whose slot enters it, in the same line; its way
// in is shown whole up to six steps, deeper as the first step, "…" and the
// last four. Nothing follows the nesting by recursion. A sheet of more than
// 100 pages is no cheat sheet: std::length_error saying how many pages it
// would take, and the limit.
std::string SheetSvg(const TKeyToString& Table);

// kivrel-check --sheet OUT.svg KEYTABLE: 0 on success, 1 when the table
// does not build or its sheet is too large, 2 when KEYTABLE cannot be
// opened or OUT cannot be written (OUT then stays as it was); a message on
// Err.
int RunSheet(const std::string& OutPath, const std::string& KeyTablePath, TBuiltinLayout Layout,
             std::ostream& Err);

}  // namespace kivrel::check
