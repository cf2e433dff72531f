#include <iconv.h>

#include <stdexcept>

#include "TestText.h"

namespace kivrel::test {

std::string Sj(std::string_view Utf8) {
    iconv_t Cd = iconv_open("CP932", "UTF-8");
    if (Cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 in iconv");
    std::string Out(Utf8.size() * 2 + 4, '\0');
    char* In = const_cast<char*>(Utf8.data());
    size_t InLeft = Utf8.size();
    char* O = Out.data();
    size_t OutLeft = Out.size();
    const size_t R = iconv(Cd, &In, &InLeft, &O, &OutLeft);
    iconv_close(Cd);
    if (R == static_cast<size_t>(-1)) throw std::runtime_error("not convertible to CP932");
    Out.resize(Out.size() - OutLeft);
    return Out;
}

}  // namespace kivrel::test
