// The program's standard errors and the text helpers every unit shares.
//
// All texts are byte strings in code page 932 (Shift-JIS); positions and
// lengths count bytes. Messages are code page 932 bytes too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

// Base of every error the program raises or reports. Message() is the
// text shown to the user, in code page 932. Detail() is what is known
// beyond it (where, why, the way out), shown below the message; empty
// unless a handler on the way out added it.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Detail() const noexcept { return FDetail; }
    void SetDetail(std::string Detail) { FDetail = std::move(Detail); }

private:
    std::string FMessage;
    std::string FDetail;
};

// An index outside its array, or a value the system cannot take:
// "範囲チェックエラー".
class ERangeError : public Exception {
public:
    ERangeError();
};

// A text that is no integer: "'%s' は整数ではありません", %s the text.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view Text);
    const std::string& Text() const noexcept { return FText; }

private:
    std::string FText;
};

// A file that cannot be opened: "ファイル %s は開けません", %s the path.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string_view Path);
};

// The fixed messages, as code page 932 bytes.
extern const std::string_view RangeErrorText;      // 範囲チェックエラー
extern const std::string_view ConvertErrorFormat;  // '%s' は整数ではありません
extern const std::string_view FOpenErrorFormat;    // ファイル %s は開けません

// Replaces the first "%s" of Format with Arg.
std::string FormatMessage(std::string_view Format, std::string_view Arg);

// Converts Text to a 32-bit signed integer: leading spaces (32 only), then
// an optional sign and decimal digits, or "$", "x", "X", "0x", "0X" and hex
// digits (all 32 bits, top bit negative); nothing may follow.
// Throws EConvertError carrying the whole Text.
int32_t StrToInt(std::string_view Text);

// True when B opens a double-byte character of code page 932
// (0x81..0x9F, 0xE0..0xFC).
constexpr bool IsLeadByte(unsigned char B) noexcept {
    return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
}

// The width in bytes of the character at P of Text (P < Text.size()): 2 for
// a lead byte with a byte after it, 1 otherwise (a lead byte at the very end
// stands alone). Every walk over the characters of a text steps by this.
constexpr size_t CharWidth(std::string_view Text, size_t P) noexcept {
    return IsLeadByte(static_cast<unsigned char>(Text[P])) && P + 1 < Text.size() ? 2 : 1;
}

// Text cut at every line break (CR LF, a lone CR or a lone LF), breaks left
// out. The part after the last break is always there, empty when the text
// ends with a break: n breaks give n + 1 parts. For any character type.
template <class TChar>
std::vector<std::basic_string_view<TChar>> SplitAtLineBreaks(std::basic_string_view<TChar> Text) {
    std::vector<std::basic_string_view<TChar>> Parts;
    size_t Start = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        const TChar C = Text[I];
        if (C != TChar('\r') && C != TChar('\n')) continue;
        Parts.push_back(Text.substr(Start, I - Start));
        if (C == TChar('\r') && I + 1 < Text.size() && Text[I + 1] == TChar('\n')) ++I;
        Start = I + 1;
    }
    Parts.push_back(Text.substr(Start));
    return Parts;
}

// The text as scans see it: up to its first NUL byte.
constexpr std::string_view ScanText(std::string_view Text) noexcept {
    const auto Nul = Text.find('\0');
    return Nul == std::string_view::npos ? Text : Text.substr(0, Nul);
}

// The lines of Bytes up to its first NUL, split at CR LF, a lone CR or a
// lone LF, in order; a last line without a line end counts.
std::vector<std::string> SplitLines(std::string_view Bytes);

// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& Lines);

}  // namespace kivrel
