// How a source writes one keystroke: a single character ("a", "(", "ｱ"),
// a named key with modifiers ("Enter", "Shift+A", "Ctrl+Alt+Delete",
// "Kanji") or a raw code ("vk:300", "Shift+vk:65").
#pragma once

#include <map>
#include <optional>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keyboard/KeyboardUnit.h"
#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

// Reads one keystroke (UTF-8). A text that is one character of one byte in
// code page 932 is that character; anything else is a key. ESourceError
// (at Place) naming what is wrong.
TSourceKey ParseKeyNotation(const std::string& Text, TSourcePlace Place);

// The keystroke with which Layout types the one-byte character Ch; nothing
// when no key types it.
std::optional<TKeyStroke> StrokeOfChar(TBuiltinLayout Layout, char Ch);

// The keystroke Key gives on Layout (nothing for a character it lacks).
std::optional<TKeyStroke> StrokeOf(const TSourceKey& Key, TBuiltinLayout Layout);

// The characters that Layout types, by the keystroke each gives: the
// printable ASCII characters but the space, which reads better as "Space".
class TCharacterKeys {
public:
    explicit TCharacterKeys(TBuiltinLayout Layout);
    // The character whose keystroke is Stroke, or 0.
    char CharacterOf(const TKeyStroke& Stroke) const;

private:
    std::map<std::string, char> FChars;  // by an encoded keystroke
};

// Stroke by its name with modifiers, else its raw code: "Shift+A", "vk:300".
std::string KeyName(const TKeyStroke& Stroke);

// The notation of Stroke: the character of Chars that types it, else its
// name with modifiers, else its raw code.
std::string KeyNotationOf(const TKeyStroke& Stroke, const TCharacterKeys& Chars);

// The key specification of the table text: the character itself, or the
// code in three characters followed by S, C, A, K for the modifiers.
std::string KeySpecOf(const TSourceKey& Key);

}  // namespace kivrel::check
