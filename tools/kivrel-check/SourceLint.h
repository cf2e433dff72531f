// What a source says that can never work, and what it likely says by
// mistake: the checks --build makes of a source beyond its grammar.
#pragma once

#include <string>
#include <vector>

#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

struct TSourceWarning {
    TSourcePlace Place;
    std::string Message;  // UTF-8, with the fix
};

// ESourceError at the first keystroke whose key code lies outside 0..255:
// no key has it, so committing its slot would type the keys before it and
// then fail.
void RefuseKeysNoKeyHas(const TSourceTable& Table);

// What RefuseKeysNoKeyHas says, for every such keystroke.
std::vector<TSourceWarning> KeysNoKeyHas(const TSourceTable& Table);

// The likely mistakes, in the order of the source: a slot that types but
// has no caption (the window shows nothing there), a sub-menu without a
// caption, a text: or keys: of characters that spell a key's name
// (text: Enter types E, n, t, e, r), a root whose menu is empty.
std::vector<TSourceWarning> LikelyMistakes(const TSourceTable& Table);

}  // namespace kivrel::check
