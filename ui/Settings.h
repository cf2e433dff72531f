// The user's settings as text: one "Name=Value" a line (CR LF, CR or LF;
// blanks around both trimmed), read from and written to the settings store
// (forms/SettingsStore.h). What cannot be read is left out, never an
// error: a line without "=", an empty name, bytes after a NUL. Names are
// compared exactly; a later line wins. Lines of names this program does
// not know are kept, so a newer program's settings survive a save.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivrel {

class TSettings {
public:
    static TSettings Parse(std::string_view Text);
    std::string Text() const;

    // The value of Name; Default when there is none.
    std::string Value(std::string_view Name, std::string_view Default = {}) const;
    // "1" and "0"; anything else gives Default.
    bool Flag(std::string_view Name, bool Default = false) const;
    // Sets Name (a name with "=" or a line break, or a value with a line
    // break, is refused: false).
    bool Set(std::string_view Name, std::string_view Value);
    bool SetFlag(std::string_view Name, bool On) { return Set(Name, On ? "1" : "0"); }

private:
    std::vector<std::pair<std::string, std::string>> FEntries;  // in file order
};

// The main window's "keep in front" item.
inline constexpr std::string_view StayOnTopSetting = "StayOnTop";

}  // namespace kivrel
