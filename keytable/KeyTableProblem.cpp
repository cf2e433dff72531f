#include "keytable/KeyTableProblem.h"

#include "base/SysUtils.h"

namespace kivrel {

namespace {

// The length of the valid UTF-8 sequence at P of Text, 0 when none starts
// there (overlong forms, surrogates and code points above U+10FFFF are
// not UTF-8).
size_t Utf8Sequence(std::string_view Text, size_t P) {
    const auto B = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = B(P);
    if (Lead < 0x80) return 1;
    size_t Length = 0;
    uint32_t Min = 0, Code = 0;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Min = 0x80, Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Min = 0x800, Code = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Min = 0x10000, Code = Lead & 0x07;
    } else {
        return 0;
    }
    if (P + Length > Text.size()) return 0;
    for (size_t I = 1; I < Length; ++I) {
        if ((B(P + I) & 0xC0) != 0x80) return 0;
        Code = (Code << 6) | (B(P + I) & 0x3F);
    }
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
    return Length;
}

bool IsUtf8(std::string_view Text) {
    for (size_t I = 0; I < Text.size();) {
        const size_t Length = Utf8Sequence(Text, I);
        if (Length == 0) return false;
        I += Length;
    }
    return true;
}

}  // namespace

TTextPlace PlaceOf(std::string_view Text, size_t Pos) {
    TTextPlace Place{1, 1};
    for (size_t I = 0; I < Pos && I < Text.size();) {
        if (Text[I] == '\n') {
            ++Place.Line;
            Place.Column = 1;
            ++I;
        } else if (Text[I] == '\r') {
            ++I;  // part of the line end
        } else {
            ++Place.Column;
            I += CharWidth(Text, I);
        }
    }
    return Place;
}

std::string ForeignEncoding(std::string_view Bytes) {
    const auto Starts = [&](std::string_view Prefix) { return Bytes.substr(0, Prefix.size()) == Prefix; };
    if (Starts("\xEF\xBB\xBF") && IsUtf8(ScanText(Bytes.substr(3))))
        return "UTF-8 with a byte order mark";
    if (Starts("\xFF\xFE")) return "UTF-16 (little-endian)";
    if (Starts("\xFE\xFF")) return "UTF-16 (big-endian)";
    if (Bytes.size() >= 4) {
        const bool Nul[4] = {Bytes[0] == '\0', Bytes[1] == '\0', Bytes[2] == '\0', Bytes[3] == '\0'};
        if (!Nul[0] && Nul[1] && !Nul[2] && Nul[3]) return "UTF-16 (little-endian)";
        if (Nul[0] && !Nul[1] && Nul[2] && !Nul[3]) return "UTF-16 (big-endian)";
    }
    const std::string_view Text = ScanText(Bytes);
    const bool Utf8Tags = Text.find("<\xE5\x85\xA5\xE5\x8A\x9B") != std::string_view::npos ||
                          Text.find("<\xE8\xAD\x98\xE5\x88\xA5\xE5\xAD\x90") != std::string_view::npos;
    if (Utf8Tags && IsUtf8(Text)) return "UTF-8";
    return {};
}

std::string ForeignEncodingReason(std::string_view Encoding) {
    return "The file is " + std::string(Encoding) +
           ", not Shift-JIS (code page 932), the only encoding of a key table.\n"
           "Save it as Shift-JIS, or build it from a source with kivrel-check --build.";
}

std::string DescribeFailure(std::string_view Path, std::string_view Text,
                            const TKeyTableTrace& Trace) {
    std::string Out(Path);
    if (Trace.ElementPos != static_cast<size_t>(-1)) {
        const TTextPlace Place = PlaceOf(Text, Trace.ElementPos);
        Out += ", line " + std::to_string(Place.Line) + ", column " + std::to_string(Place.Column);
        if (!Trace.ElementName.empty()) Out += " (in <" + Trace.ElementName + ">)";
        Out += ':';
        if (!Trace.Reason.empty()) Out += '\n' + Trace.Reason;
        return Out;
    }
    if (Trace.Reason.empty()) return {};
    return Out + ": " + Trace.Reason;
}

}  // namespace kivrel
