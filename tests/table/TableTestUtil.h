// Helpers shared by the key table tests.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"

namespace kivrel::tabletest {

// A file of the source tree, by its path from the top.
std::string SourcePath(std::string_view Relative);

// A key table built from UTF-8 text (turned into code page 932, every line
// ended by CR LF) with Layout.
std::unique_ptr<TKeyToString> BuildTable(std::string_view Utf8,
                                         TBuiltinLayout Layout = TBuiltinLayout::US101);

// A shipped table (data/KeyTable2.ini unless Relative names another), read
// as the program reads it, built with Layout.
std::unique_ptr<TKeyToString> LoadShippedTable(TBuiltinLayout Layout = TBuiltinLayout::US101,
                                               std::string_view Relative = "data/KeyTable2.ini");

// Every node that some run of commits leads to from From, From included.
std::set<const TLinkNode*> ReachableFrom(const TLinkNode* From);

}  // namespace kivrel::tabletest
