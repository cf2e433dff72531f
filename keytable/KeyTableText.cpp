#include "KeyTableText.h"

#include "SysUtils.h"

namespace kivrel {

std::vector<std::string> SplitLines(std::string_view Bytes) {
    const std::string_view Text = ScanText(Bytes);
    std::vector<std::string> Lines;
    size_t Start = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C != '\r' && C != '\n') continue;
        Lines.emplace_back(Text.substr(Start, I - Start));
        if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        Start = I + 1;
    }
    if (Start < Text.size()) Lines.emplace_back(Text.substr(Start));
    return Lines;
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
