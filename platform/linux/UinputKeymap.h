// The layout names behind keystrokes sent through uinput where the
// compositor offers no keymap (WaylandKeymap.h): the kernel's input layer
// carries key codes only and the desktop applies its keymap to them, so the
// uinput keyboard compiles that keymap itself from the names the desktop
// uses.
#pragma once

#include <string>

namespace kivrel {

struct TLayoutNames {
    std::string Layout;   // "us", "jp", or a list "jp,us"
    std::string Variant;  // may be empty
};

// The system's keyboard setting: XKBLAYOUT and XKBVARIANT of KeyboardFile
// (Debian's /etc/default/keyboard), the last of each; "us" without one.
TLayoutNames SystemLayoutNames(const char* KeyboardFile = "/etc/default/keyboard");

// The user's layout: XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT when the
// first is set (what sway and other wlroots compositors, and xkbcommon
// itself, read), else SystemLayoutNames(KeyboardFile).
TLayoutNames UserLayoutNames(const char* KeyboardFile = "/etc/default/keyboard");

}  // namespace kivrel
