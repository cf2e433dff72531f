#include "tools/kivrel-check/YamlFaults.h"

#include <optional>
#include <vector>

namespace kivrel::check {

namespace {

std::vector<std::string_view> Lines(std::string_view Text) {
    std::vector<std::string_view> L;
    for (size_t From = 0;;) {
        const size_t End = Text.find('\n', From);
        L.push_back(Text.substr(From, End == std::string_view::npos ? std::string_view::npos : End - From));
        if (End == std::string_view::npos) break;
        From = End + 1;
    }
    if (L.size() > 1 && L.back().empty()) L.pop_back();  // the text's last LF ends a line
    return L;
}

// The column (1-based, counting characters) of byte Byte of Line.
size_t ColumnOf(std::string_view Line, size_t Byte) {
    size_t Column = 1;
    for (size_t I = 0; I < Byte && I < Line.size(); ++I)
        if ((static_cast<unsigned char>(Line[I]) & 0xC0) != 0x80) ++Column;
    return Column;
}

struct TCause {
    size_t Byte;  // in its line
    std::string Message;
};

bool IsField(std::string_view W) {
    return W == "caption" || W == "text" || W == "keys" || W == "go" || W == "menu";
}

// What is wrong in the flow mapping { … } that opens at byte Open of Line,
// where a plain value holds what ends it early or reads as structure.
std::optional<TCause> FlowMapCause(std::string_view Line, size_t Open) {
    size_t I = Open + 1;
    while (I < Line.size()) {
        // A key: up to its ':'.
        while (I < Line.size() && Line[I] == ' ') ++I;
        const size_t KeyStart = I;
        while (I < Line.size() && Line[I] != ':' && Line[I] != ',' && Line[I] != '}') ++I;
        if (I >= Line.size()) break;
        if (Line[I] != ':') return std::nullopt;
        const std::string Key(Line.substr(KeyStart, I - KeyStart));
        ++I;
        while (I < Line.size() && Line[I] == ' ') ++I;
        if (I >= Line.size()) return std::nullopt;
        const char First = Line[I];
        if (First == '"' || First == '\'') {  // a quoted value: to its end
            const size_t Quote = I;
            for (++I; I < Line.size() && Line[I] != First; ++I)
                if (First == '"' && Line[I] == '\\') ++I;
            if (I >= Line.size())
                return TCause{Quote, std::string("the quote ") + First + " that opens here is not closed: "
                                                                         "end the value with " + First};
            ++I;
        } else if (First == '{' || First == '[') {
            if (Key == "menu" || Key == "keys") return std::nullopt;  // structure meant
        }
        const std::string What = Key == "caption" ? "the caption" : "the value of " + Key + ":";
        const std::string Quote = "put " + What + " in quotes, as in " + Key + ": \"";
        // A plain value: up to the ',' or '}' that ends it.
        for (; I < Line.size() && Line[I] != ',' && Line[I] != '}'; ++I) {
            const char C = Line[I];
            if (C == '#' && Line[I - 1] == ' ')
                return TCause{I, "a '#' after a space starts a comment, which cuts the { } short: " +
                                     Quote + "#\""};
            if (C == '{' || C == '[' || C == ']')
                return TCause{I, std::string("a '") + C + "' in " + What + " reads as YAML's own: " + Quote +
                                     C + "\""};
            if (C == ':' && I + 1 < Line.size() && Line[I + 1] == ' ') {
                // "caption: a text: x": the word before ':' a field of its own.
                size_t W = I;
                while (W > 0 && Line[W - 1] != ' ') --W;
                if (W > 0 && IsField(Line.substr(W, I - W)))
                    return TCause{W, "a ',' is missing before " + std::string(Line.substr(W, I - W + 1)) +
                                         " (the fields in { } are parted by commas)"};
                return TCause{I, "a ': ' in " + What + " reads as a new field: " + Quote + "…\""};
            }
        }
        if (I < Line.size() && Line[I] == '}') return std::nullopt;
        if (I >= Line.size()) break;
        ++I;  // the comma
    }
    return TCause{Open, "the { that opens here is not closed on its line: end the slot with }"};
}

}  // namespace

ESourceError YamlFault(const std::string& Message, std::string_view Text, TSourcePlace At) {
    const std::vector<std::string_view> L = Lines(Text);
    const std::string Reader = " (the YAML reader: " + Message + ")";
    // Never a place past the text: its last character instead.
    if (At.Line > L.size()) At = {L.size(), ColumnOf(L.back(), L.back().size())};
    const size_t Upto = At.Line == 0 ? L.size() : At.Line;
    // A tab among the spaces that indent a line, up to the error's.
    for (size_t N = 0; N < Upto; ++N) {
        const size_t Indent = L[N].find_first_not_of(" \t");
        const size_t Tab = L[N].find('\t');
        if (Tab != std::string_view::npos && (Indent == std::string_view::npos || Tab < Indent))
            return ESourceError("line " + std::to_string(N + 1) +
                                    " is indented with a tab: indent with spaces, YAML takes no tabs there" +
                                    Reader,
                                {N + 1, ColumnOf(L[N], Tab)});
    }
    // The { } that the error lies in or after: its line, or one above.
    for (size_t N = Upto; N-- > 0 && N + 3 > Upto;) {
        for (size_t Open = L[N].find('{'); Open != std::string_view::npos; Open = L[N].find('{', Open + 1)) {
            if (const auto Cause = FlowMapCause(L[N], Open))
                return ESourceError(Cause->Message + Reader, {N + 1, ColumnOf(L[N], Cause->Byte)});
        }
    }
    // "up: caption: x": a slot on one line without its braces.
    if (At.Line > 0) {
        const std::string_view Here = L[At.Line - 1];
        const size_t Colon = Here.find(": ");
        const size_t Start = Here.find_first_not_of(" -");
        if (Colon != std::string_view::npos && Start != std::string_view::npos && Here.find('{') == std::string_view::npos &&
            Here.find(": ", Colon + 2) != std::string_view::npos && Here[Colon + 2] != '"' && Here[Colon + 2] != '\'')
            return ESourceError("two ': ' on one line: a slot on one line goes in braces, as in " +
                                    std::string(Here.substr(Start, Colon + 2 - Start)) + "{" +
                                    std::string(Here.substr(Colon + 2)) + "}" + Reader,
                                {At.Line, ColumnOf(Here, Colon + 2)});
    }
    return ESourceError(Message, At);
}

}  // namespace kivrel::check
