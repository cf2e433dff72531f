/*
 * Builds the errors' messages and converts between text, integers and lines. Two of the error
 * types put the offending text or path into a format when constructed. StrToInt works in stages,
 * spaces, then a prefix or sign, then digits, and a failure at any of them throws with the input
 * as it was given. JoinLines ends lines with CR LF whatever break SplitLines found, so a round
 * trip can change the bytes.
 */
#include "base/SysUtils.h"

#include <limits>

namespace kivrel {

// The messages as code page 932 bytes, so that they read right whatever
// the compiler's execution character set.
const std::string_view RangeErrorText =
    "\x94\xcd\x88\xcd\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b";
const std::string_view ConvertErrorFormat =
    "'%s' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
const std::string_view FOpenErrorFormat =
    "\x83\x74\x83\x40\x83\x43\x83\x8b %s \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1";

// One replacement only: a "%s" inside Arg stays as it is, and a Format without one comes back
// unchanged.
std::string FormatMessage(std::string_view Format, std::string_view Arg) {
    std::string Result(Format);
    const auto At = Result.find("%s");
    if (At != std::string::npos) Result.replace(At, 2, Arg);
    return Result;
}

ERangeError::ERangeError() : Exception(std::string(RangeErrorText)) {}

EConvertError::EConvertError(std::string_view Text)
    : Exception(FormatMessage(ConvertErrorFormat, Text)), FText(Text) {}

EFOpenError::EFOpenError(std::string_view Path) : Exception(FormatMessage(FOpenErrorFormat, Path)) {}

namespace {

int HexDigit(char C) noexcept {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

}  // namespace

int32_t StrToInt(std::string_view Text) {
    size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    const std::string_view Rest = Text.substr(I);

    size_t HexStart = 0;
    // The prefix is looked for before a sign, so "-$10" falls to the decimal branch and throws at
    // the "$".
    if (!Rest.empty() && (Rest[0] == '$' || Rest[0] == 'x' || Rest[0] == 'X'))
        HexStart = 1;
    else if (Rest.size() >= 2 && Rest[0] == '0' && (Rest[1] == 'x' || Rest[1] == 'X'))
        HexStart = 2;

    if (HexStart != 0) {
        const std::string_view Digits = Rest.substr(HexStart);
        if (Digits.empty()) throw EConvertError(Text);
        uint64_t Value = 0;
        for (const char C : Digits) {
            const int D = HexDigit(C);
            if (D < 0) throw EConvertError(Text);
            Value = Value * 16 + static_cast<uint64_t>(D);
            // Checked after each digit, so Value stays below 2^36 and cannot wrap however long the
            // text is; "$FFFFFFFF" passes and becomes -1.
            if (Value > 0xFFFFFFFFull) throw EConvertError(Text);
        }
        // All 32 bits may be used; the top bit reads as negative.
        return static_cast<int32_t>(static_cast<uint32_t>(Value));
    }

    size_t J = 0;
    bool Negative = false;
    if (J < Rest.size() && (Rest[J] == '+' || Rest[J] == '-')) {
        Negative = Rest[J] == '-';
        ++J;
    }
    if (J == Rest.size()) throw EConvertError(Text);
    int64_t Value = 0;
    // The limit is on the magnitude: 2147483648 after a minus, 2147483647 otherwise. The widening
    // comes before the negation because int32_t cannot hold 2147483648.
    const int64_t Limit = Negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    for (; J < Rest.size(); ++J) {
        const char C = Rest[J];
        if (C < '0' || C > '9') throw EConvertError(Text);
        Value = Value * 10 + (C - '0');
        if (Value > Limit) throw EConvertError(Text);
    }
    return static_cast<int32_t>(Negative ? -Value : Value);
}

std::vector<std::string> SplitLines(std::string_view Bytes) {
    const std::string_view Text = ScanText(Bytes);
    auto Parts = SplitAtLineBreaks(Text);
    // What follows the last line end is a line only when it holds something.
    if (Parts.back().empty()) Parts.pop_back();
    // Copies the views into strings, so the lines do not depend on Bytes. At most one empty part
    // was dropped: "a\n\n" gives "a" and "", and an empty text gives no lines.
    return {Parts.begin(), Parts.end()};
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    size_t Size = 0;
    for (const auto& L : Lines) Size += L.size() + 2;
    std::string Text;
    Text.reserve(Size);
    for (const auto& L : Lines) {
        Text += L;
        Text += "\r\n";
    }
    return Text;
}

}  // namespace kivrel
