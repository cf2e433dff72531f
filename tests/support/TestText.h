// Test helpers: key table texts are written in UTF-8 in the tests and
// turned into code page 932 bytes, as the file holds them.
#pragma once

#include <string>
#include <string_view>

namespace kivrel::test {

// UTF-8 to code page 932.
std::string Sj(std::string_view Utf8);

}  // namespace kivrel::test
