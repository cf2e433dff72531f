// The user's settings file on Windows: Kivrel\Kivrel.ini in the user's
// roaming application data (%APPDATA%, else the shell's folder of it).
//
// This header leaves <windows.h> out.
#pragma once

#include <string>

#include "ui/forms/SettingsStore.h"

namespace kivrel {

class TWin32SettingsStore : public TSettingsStore {
public:
    // The path from the environment (APPDATA) or the shell; empty when
    // neither names a folder.
    TWin32SettingsStore();

    std::string Load() override;
    // Writes Kivrel.ini.tmp, flushes it and moves it over Kivrel.ini; makes
    // the Kivrel folder when it is missing.
    bool Save(std::string_view Text) override;
    const std::wstring& Path() const noexcept { return FPath; }

private:
    std::wstring FFolder;
    std::wstring FPath;
};

}  // namespace kivrel
