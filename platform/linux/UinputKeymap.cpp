/*
 * Finds the user's layout names and maps virtual keys to evdev codes on the compiled layout. The
 * names come from one source, the environment or the settings file, so a layout is not paired with
 * the other source's variant.
 */
#include "platform/linux/UinputKeymap.h"

#include <cstdlib>
#include <fstream>

#include "platform/linux/EvdevKeys.h"
#include "platform/linux/XkbLayout.h"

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
    TLayoutNames Names;
    std::ifstream In(KeyboardFile);
    std::string Line;
    while (std::getline(In, Line)) {
        // An empty setting changes nothing; of several non-empty lines the last one wins.
        if (std::string V = SettingOf(Line, "XKBLAYOUT"); !V.empty()) Names.Layout = V;
        if (std::string V = SettingOf(Line, "XKBVARIANT"); !V.empty()) Names.Variant = V;
    }
    // A variant found without a layout is dropped with it.
    if (Names.Layout.empty()) return {"us", ""};
    return Names;
}

int EvdevKeyOn(const TXkbLayout& Layout, uint8_t VirtualKey) {
    const int Own = EvdevKeyOfVk(VirtualKey);
    // An Own of 0 skips this test but may still find a key by its IME symbol.
    if (Own != 0 && Layout.BaseKeysym(static_cast<uint32_t>(Own + EvdevToXKeycode)) != 0)
        return Own;
    // The standard keymaps leave the kernel's Hankaku/Zenkaku key without a
    // symbol; "jp" puts Zenkaku_Hankaku on the key left of "1" instead.
    if (const uint32_t Meaning = ImeKeysymOfVk(VirtualKey))
        if (const uint32_t Other = Layout.KeyOfKeysym(Meaning); Other > EvdevToXKeycode)
            return static_cast<int>(Other) - EvdevToXKeycode;
    return Own;
}

}  // namespace kivrel
