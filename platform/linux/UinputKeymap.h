// The keymap behind keystrokes sent through uinput. The kernel's input
// layer carries key codes only: the compositor (or X server) applies the
// user's keymap to them. So the uinput keyboard compiles that keymap itself
// from the layout names the desktop uses, and asks it which key types a
// character and which key carries a symbol the table means.
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

class TXkbLayout;

struct TLayoutNames {
    std::string Layout;   // "us", "jp", or a list "jp,us"
    std::string Variant;  // may be empty
};

// The user's layout: XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT when the
// first is set (what sway and other wlroots compositors, and xkbcommon
// itself, read), else XKBLAYOUT and XKBVARIANT of KeyboardFile (Debian's
// system keyboard setting), else "us".
TLayoutNames UserLayoutNames(const char* KeyboardFile = "/etc/default/keyboard");

// The evdev key to press for VirtualKey (EvdevKeys.h) on Layout: its own
// key when Layout gives that key a symbol; else, for the Japanese IME keys,
// the lowest key carrying the symbol they stand for (the Kanji key is
// Zenkaku_Hankaku, on the key left of "1" on "jp"); else its own key,
// which then types nothing. 0 when no key stands for VirtualKey.
int EvdevKeyOn(const TXkbLayout& Layout, uint8_t VirtualKey);

}  // namespace kivrel
