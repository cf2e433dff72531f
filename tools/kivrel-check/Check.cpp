#include "tools/kivrel-check/Check.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <optional>

#include "base/SysUtils.h"
#include "keytable/KeyTableProblem.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "tools/kivrel-check/CheckIo.h"

namespace kivrel::check {

namespace {

using json = nlohmann::ordered_json;

// The program's own message for an empty key table, for this path.
const std::string_view EmptySuffix = "\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";  // が存在しません

// The tree as one JSON document, written node by node in the documented
// field order: its time and size follow the table's, whatever the nesting,
// and no document of the whole tree is held in memory. Only the captions
// need the JSON library (escaping, invalid UTF-8 replaced).
void WriteTree(const TKeyToString& Table, std::ostream& Out) {
    std::unordered_map<const TLinkNode*, size_t> Ids;
    Ids.reserve(Table.Nodes().size());
    for (const auto& N : Table.Nodes()) Ids.emplace(N.get(), Ids.size());
    const auto Bool = [](bool B) { return B ? "true" : "false"; };
    std::string Line;
    Line = "{\"roots\":[";
    for (size_t R = 0; R < Table.Roots.size(); ++R)
        Line += (R ? "," : "") + std::to_string(Ids.at(Table.Roots[R]));
    Line += "],\"nodes\":[";
    Out << Line;
    for (const auto& N : Table.Nodes()) {
        Line = N.get() == Table.Nodes().front().get() ? "{\"id\":" : ",{\"id\":";
        Line += std::to_string(Ids.at(N.get())) + ",\"root\":" + std::to_string(Ids.at(N->Root)) +
                ",\"slots\":[";
        for (size_t I = 0; I < 8; ++I) {
            Line += I ? ",{\"caption\":" : "{\"caption\":";
            Line += N->Identifiers[I].empty()
                        ? std::string("\"\"")
                        : json(Cp932ToUtf8(N->Identifiers[I]))
                              .dump(-1, ' ', false, json::error_handler_t::replace);
            Line += ",\"keys\":[";
            bool First = true;
            for (const TKeyStroke& K : N->Keys[I]) {
                Line += First ? "{\"vk\":" : ",{\"vk\":";
                First = false;
                Line += std::to_string(K.VirtualKey) + ",\"shift\":" + Bool(K.Shift) +
                        ",\"ctrl\":" + Bool(K.Ctrl) + ",\"alt\":" + Bool(K.Alt) +
                        ",\"kana\":" + Bool(K.Kana) + "}";
            }
            Line += "],\"next\":" + std::to_string(Ids.at(N->Links[I])) + "}";
        }
        Line += "]}";
        Out << Line;
    }
    Out << "]}\n";
}

struct TFailure {
    std::string Kind;
    std::string Message;  // code page 932
    std::optional<TTextPlace> Place;
    std::string Element;  // code page 932
    std::string Reason;   // code page 932; empty when none is known
};

int Report(const std::string& Path, const TFailure& F, bool Json, std::ostream& Out,
           std::ostream& Err, int Code) {
    if (Json) {
        json Error = {{"kind", F.Kind}, {"message", Cp932ToUtf8(F.Message)}, {"line", nullptr},
                      {"column", nullptr}, {"reason", nullptr}};
        if (!F.Reason.empty()) Error["reason"] = Cp932ToUtf8(F.Reason);
        if (F.Place) {
            Error["line"] = F.Place->Line;
            Error["column"] = F.Place->Column;
        }
        Out << json{{"error", std::move(Error)}}.dump(-1, ' ', false, json::error_handler_t::replace)
            << '\n';
        return Code;
    }
    Err << Path;
    if (F.Place) Err << ':' << F.Place->Line << ':' << F.Place->Column;
    Err << ": " << Cp932ToUtf8(F.Message);
    if (!F.Element.empty()) Err << " (in <" << Cp932ToUtf8(F.Element) << ">)";
    if (!F.Reason.empty()) {
        if (F.Place)
            Err << ": " << Cp932ToUtf8(F.Reason);
        else if (F.Kind == "encoding" || F.Kind == "empty")
            Err << '\n' << Cp932ToUtf8(F.Reason);
        else
            Err << " (" << Cp932ToUtf8(F.Reason) << ')';
    }
    Err << '\n';
    return Code;
}

}  // namespace

int RunCheck(const std::string& Path, TBuiltinLayout Layout, bool Json, std::ostream& Out,
             std::ostream& Err) {
    std::string Bytes;
    try {
        Bytes = ReadFileBytes(Path);
    } catch (const EFOpenError& E) {
        return Report(Path, {"open", E.Message(), std::nullopt, {}, {}}, Json, Out, Err, 2);
    }
    const std::string Encoding = ForeignEncoding(Bytes);
    const std::string Text = KeyTableTextFromBytes(Bytes);
    Bytes = {};
    if (Text.empty())
        return Report(Path,
                      {"empty", Path + std::string(EmptySuffix), std::nullopt, {},
                       Encoding.empty() ? std::string() : ForeignEncodingReason(Encoding)},
                      Json, Out, Err, 1);
    if (!Encoding.empty())
        return Report(Path, {"encoding", "not a key table", std::nullopt, {}, ForeignEncodingReason(Encoding)},
                      Json, Out, Err, 1);

    TBuiltinKeyboard Keyboard(Layout);
    TKeyboardScope Scope(Keyboard);
    TKeyTableTrace Trace;
    try {
        const TKeyToString Table(Text, &Trace);
        if (Json) {
            WriteTree(Table, Out);
        } else {
            size_t WithKeys = 0;
            for (const auto& N : Table.Nodes())
                for (const auto& K : N->Keys) WithKeys += K.empty() ? 0 : 1;
            Out << Path << ": " << Table.Roots.size() << " roots, " << Table.Nodes().size()
                << " nodes, " << WithKeys << " slots with keystrokes\n";
        }
        return 0;
    } catch (const Exception& E) {
        TFailure F{dynamic_cast<const EConvertError*>(&E) != nullptr ? "convert" : "range",
                   E.Message(), std::nullopt, Trace.ElementName, Trace.Reason};
        if (Trace.ElementPos != static_cast<size_t>(-1)) F.Place = PlaceOf(Text, Trace.ElementPos);
        return Report(Path, F, Json, Out, Err, 1);
    }
}

int LoadTableForReport(const std::string& Path, TBuiltinLayout Layout,
                       std::unique_ptr<TKeyToString>& Table, std::ostream& Err) {
    std::string Bytes;
    try {
        Bytes = ReadFileBytes(Path);
    } catch (const EFOpenError& E) {
        Err << Cp932ToUtf8(E.Message()) << '\n';
        return 2;
    }
    if (const std::string Encoding = ForeignEncoding(Bytes); !Encoding.empty()) {
        Err << Path << ": not a key table\n" << ForeignEncodingReason(Encoding) << '\n';
        return 1;
    }
    const std::string Text = KeyTableTextFromBytes(Bytes);
    Bytes = {};
    // One-byte key specifications are looked up only while the table is built.
    TBuiltinKeyboard Keyboard(Layout);
    TKeyboardScope Scope(Keyboard);
    try {
        Table = std::make_unique<TKeyToString>(Text);
    } catch (const Exception& E) {
        Err << Path << ": " << Cp932ToUtf8(E.Message()) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace kivrel::check
