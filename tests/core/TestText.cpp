/*
 * Converts UTF-8 text to code page 932 line by line, ending each line with CR LF.
 */
#include "TestText.h"

namespace kivrel::test {

std::string SjLines(std::string_view Utf8) {
    std::string Out;
    size_t Start = 0;
    while (Start <= Utf8.size()) {
        const size_t End = Utf8.find('\n', Start);
        const std::string_view Line =
            Utf8.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
        // A final line feed adds no line: "a\n" gives one line, "" none.
        if (End == std::string_view::npos && Line.empty()) break;
        Out += Sj(Line);
        Out += "\r\n";
        if (End == std::string_view::npos) break;
        Start = End + 1;
    }
    return Out;
}

}  // namespace kivrel::test
