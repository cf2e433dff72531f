#include "keytable/KeyTableText.h"

#include "base/SysUtils.h"

namespace kivrel {

std::vector<std::string> SplitLines(std::string_view Bytes) {
    const std::string_view Text = ScanText(Bytes);
    auto Parts = SplitAtLineBreaks(Text);
    // What follows the last line end is a line only when it holds something.
    if (Parts.back().empty()) Parts.pop_back();
    return {Parts.begin(), Parts.end()};
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    size_t Size = 0;
    for (const auto& L : Lines) Size += L.size() + 2;
    std::string Text;
    Text.reserve(Size);
    for (const auto& L : Lines) {
        Text += L;
        Text += "\r\n";
    }
    return Text;
}

std::string KeyTableTextFromBytes(std::string_view Bytes) { return JoinLines(SplitLines(Bytes)); }

}  // namespace kivrel
