// The plain tag scanner, kept unchanged in its own namespace: the reference
// that the linear-time scanner in keytable/ is tested against. It has the
// contract of kivrel::FindFirstElement (keytable/TextControlUnit.h); the
// element lookups there take it as their finder.
#pragma once

#include <cstddef>
#include <string_view>

namespace kivrel::reference {

bool FindFirstElement(std::string_view Text, size_t Start, size_t& OpenPos,
                      size_t& EndPos, std::string_view& Name);

}  // namespace kivrel::reference
