#include "ui/Settings.h"

namespace kivrel {

namespace {

std::string_view Trim(std::string_view S) {
    const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
    while (!S.empty() && Blank(S.front())) S.remove_prefix(1);
    while (!S.empty() && Blank(S.back())) S.remove_suffix(1);
    return S;
}

bool HasLineBreak(std::string_view S) { return S.find_first_of("\r\n") != S.npos; }

}  // namespace

TSettings TSettings::Parse(std::string_view Text) {
    TSettings Settings;
    if (const size_t Nul = Text.find('\0'); Nul != Text.npos) Text = Text.substr(0, Nul);
    while (!Text.empty()) {
        const size_t End = Text.find_first_of("\r\n");
        const std::string_view Line = Text.substr(0, End);
        Text = End == Text.npos ? std::string_view{} : Text.substr(End + 1);
        const size_t Eq = Line.find('=');
        if (Eq == Line.npos) continue;
        Settings.Set(Trim(Line.substr(0, Eq)), Trim(Line.substr(Eq + 1)));
    }
    return Settings;
}

std::string TSettings::Text() const {
    std::string Text;
    for (const auto& [Name, Value] : FEntries) Text += Name + '=' + Value + '\n';
    return Text;
}

std::string TSettings::Value(std::string_view Name, std::string_view Default) const {
    for (const auto& [N, V] : FEntries)
        if (N == Name) return V;
    return std::string(Default);
}

bool TSettings::Flag(std::string_view Name, bool Default) const {
    const std::string V = Value(Name);
    if (V == "1") return true;
    if (V == "0") return false;
    return Default;
}

bool TSettings::Set(std::string_view Name, std::string_view Value) {
    if (Name.empty() || Name.find('=') != Name.npos || HasLineBreak(Name) || HasLineBreak(Value))
        return false;
    for (auto& [N, V] : FEntries)
        if (N == Name) {
            V = Value;
            return true;
        }
    FEntries.emplace_back(Name, Value);
    return true;
}

}  // namespace kivrel
