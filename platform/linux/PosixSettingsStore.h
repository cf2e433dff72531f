// The user's settings file on Linux: $XDG_CONFIG_HOME/kivrel/kivrel.conf,
// or ~/.config/kivrel/kivrel.conf where XDG_CONFIG_HOME is unset or not an
// absolute path (the XDG base directory rule). The folder is the one the
// desktop entry looks for the user's key table in (data/KeyTable2.ini);
// only kivrel.conf is ever written there.
#pragma once

#include <string>

#include "ui/forms/SettingsStore.h"

namespace kivrel {

class TPosixSettingsStore : public TSettingsStore {
public:
    // The path from the environment as it is now; empty without a home.
    TPosixSettingsStore();
    // A file of one's own (tests).
    explicit TPosixSettingsStore(std::string Path) : FPath(std::move(Path)) {}

    std::string Load() override;
    // Writes Path.tmp-PID, syncs it and renames it over Path; missing
    // folders are made, private to the user (0700, as XDG asks).
    bool Save(std::string_view Text) override;
    // UTF-8, as the system spells it.
    const std::string& Path() const noexcept { return FPath; }

private:
    std::string FPath;
};

}  // namespace kivrel
