// Where the user's settings are kept: one small text file in the user's
// profile, read at start and written whole when a setting changes. What
// the text holds is the window logic's (ui/Settings.h); the store only
// keeps the bytes.
//
// - Load never throws: a file that is missing, unreadable or larger than
//   MaxSettingsBytes gives an empty text (the defaults).
// - Save replaces the file whole or leaves it as it was (a new file
//   renamed over the old), making its folder when needed; false when that
//   cannot be done. It touches nothing else in the folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivrel {

inline constexpr size_t MaxSettingsBytes = 64 * 1024;

class TSettingsStore {
public:
    virtual ~TSettingsStore() = default;
    virtual std::string Load() = 0;
    virtual bool Save(std::string_view Text) = 0;
};

}  // namespace kivrel
