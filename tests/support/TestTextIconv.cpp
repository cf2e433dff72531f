/*
 * Forwards the text unchanged to the converter in the POSIX platform code.
 */
#include "platform/posix/Cp932Iconv.h"
#include "tests/support/TestText.h"

namespace kivrel::test {

std::string Sj(std::string_view Utf8) { return Utf8ToCp932Exactly(Utf8); }

}  // namespace kivrel::test
