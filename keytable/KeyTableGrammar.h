// The key table's grammar in one place: the names of its tags (code page
// 932 bytes) and the key specification of a <key_N>. The loader reads with
// it, kivrel-check writes with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keyboard/KeyboardUnit.h"

namespace kivrel::grammar {

inline constexpr std::string_view MenuTag = "\x93\xfc\x97\xcd";              // 入力
inline constexpr std::string_view CaptionTag = "\x8e\xaf\x95\xca\x8e\x71";  // 識別子
inline constexpr std::string_view LinkTag = "link";
inline constexpr std::string_view SendKeyTag = "send_key";
// A root's element and a link's content: "root" and the root's number.
inline constexpr std::string_view RootPrefix = "root";

std::string RootTag(size_t N);         // rootN
std::string SlotTag(size_t Direction); // 入力N, N 0 (up) to 7 (up-left)
std::string KeyTag(size_t K);          // key_K, K from 1

// The keystroke of Spec: one character is that character's key on the
// current layout (CharToKey; ERangeError when it has none); otherwise the
// first three bytes are the virtual key (StrToInt; EConvertError when they
// are no number, 0 when Spec is empty) and each later S, C, A, K adds
// Shift, Ctrl, Alt, Kana (other bytes are ignored).
TKeyStroke KeyStrokeOf(std::string_view Spec);

// The key specification of a key given by its code, as KeyStrokeOf reads it:
// the code in three places (013, 300, -05) and S, C, A, K for the
// modifiers. Codes outside -99..999 do not fit and are not written.
std::string KeySpecOfCode(const TKeyStroke& Stroke);

// The key specification of the one-byte character Ch.
inline std::string KeySpecOfChar(char Ch) { return std::string(1, Ch); }

}  // namespace kivrel::grammar
