#include "platform/linux/UinputKeymap.h"

#include <cstdlib>
#include <fstream>

namespace kivrel {

namespace {

// The value of NAME=VALUE or NAME="VALUE" in a shell-style settings file.
std::string SettingOf(const std::string& Line, const char* Name) {
    const std::string Prefix = std::string(Name) + "=";
    if (Line.rfind(Prefix, 0) != 0) return {};
    std::string Value = Line.substr(Prefix.size());
    while (!Value.empty() && (Value.back() == '\r' || Value.back() == ' ')) Value.pop_back();
    // Trailing spaces are gone by now, so a closing quote is the last character: "jp,us" with a
    // space after it gives jp,us. An unpaired quote stays.
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front())
        Value = Value.substr(1, Value.size() - 2);
    return Value;
}

}  // namespace

TLayoutNames UserLayoutNames(const char* KeyboardFile) {
    const char* EnvLayout = std::getenv("XKB_DEFAULT_LAYOUT");
    if (EnvLayout != nullptr && *EnvLayout != '\0') {
        const char* EnvVariant = std::getenv("XKB_DEFAULT_VARIANT");
        return {EnvLayout, EnvVariant ? EnvVariant : ""};
    }
    return SystemLayoutNames(KeyboardFile);
}

TLayoutNames SystemLayoutNames(const char* KeyboardFile) {
    TLayoutNames Names;
    std::ifstream In(KeyboardFile);
    std::string Line;
    while (std::getline(In, Line)) {
        if (std::string V = SettingOf(Line, "XKBLAYOUT"); !V.empty()) Names.Layout = V;
        if (std::string V = SettingOf(Line, "XKBVARIANT"); !V.empty()) Names.Variant = V;
    }
    if (Names.Layout.empty()) return {"us", ""};
    return Names;
}

}  // namespace kivrel
