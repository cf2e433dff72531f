#include "tools/kivrel-check/Check.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <unordered_map>

#include "base/SysUtils.h"
#include "keytable/KeyTableGrammar.h"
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
// and no document of the whole tree is held in memory. Each node is a JSON
// value of its own, dumped by the library (escaping, invalid UTF-8
// replaced) between the document's fixed brackets.
void WriteTree(const TKeyToString& Table, std::ostream& Out) {
    std::unordered_map<const TLinkNode*, size_t> Ids;
    Ids.reserve(Table.Nodes().size());
    for (const auto& N : Table.Nodes()) Ids.emplace(N.get(), Ids.size());
    json Roots = json::array();
    for (const TLinkNode* R : Table.Roots) Roots.push_back(Ids.at(R));
    Out << "{\"roots\":" << Roots.dump() << ",\"nodes\":[";
    // One node value, filled anew for each node: the library writes it,
    // and its shape is built once.
    json Node = {{"id", 0}, {"root", 0}, {"slots", json::array()}};
    for (size_t I = 0; I < 8; ++I)
        Node["slots"].push_back({{"caption", ""}, {"keys", json::array()}, {"next", 0}});
    json& Id = Node["id"];
    json& Root = Node["root"];
    std::array<json*, 8> Caption{}, Keys{}, Next{};
    for (size_t I = 0; I < 8; ++I) {
        Caption[I] = &Node["slots"][I]["caption"];
        Keys[I] = &Node["slots"][I]["keys"];
        Next[I] = &Node["slots"][I]["next"];
    }
    bool First = true;
    for (const auto& N : Table.Nodes()) {
        Id = Ids.at(N.get());
        Root = Ids.at(N->Root);
        for (size_t I = 0; I < 8; ++I) {
            *Caption[I] = N->Identifiers[I].empty() ? std::string() : Cp932ToUtf8(N->Identifiers[I]);
            Keys[I]->clear();
            for (const TKeyStroke& K : N->Keys[I])
                Keys[I]->push_back({{"vk", K.VirtualKey}, {"shift", K.Shift}, {"ctrl", K.Ctrl},
                                    {"alt", K.Alt}, {"kana", K.Kana}});
            *Next[I] = Ids.at(N->Links[I]);
        }
        Out << (First ? "" : ",") << Node.dump(-1, ' ', false, json::error_handler_t::replace);
        First = false;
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
        else if (F.Kind == "encoding" || F.Kind == "empty" || F.Kind == "source")
            Err << '\n' << Cp932ToUtf8(F.Reason);
        else
            Err << " (" << Cp932ToUtf8(F.Reason) << ')';
    }
    Err << '\n';
    return Code;
}

// Whether Bytes, which hold no <root0>, are a table source rather than a
// table: a .yaml or .yml file, or one with a line "roots:".
bool LooksLikeSource(const std::string& Path, std::string_view Bytes) {
    if (Bytes.find(grammar::RootTag(0)) != std::string_view::npos) return false;
    const auto EndsWith = [&](std::string_view Tail) {
        return Path.size() >= Tail.size() && Path.compare(Path.size() - Tail.size(), Tail.size(), Tail) == 0;
    };
    if (EndsWith(".yaml") || EndsWith(".yml")) return true;
    for (size_t At = 0; At < Bytes.size();) {
        if (Bytes.substr(At, 6) == "roots:") return true;
        const size_t Next = Bytes.find_first_of("\r\n", At);
        if (Next == std::string_view::npos) break;
        At = Next + 1;
    }
    return false;
}

// Warnings for what loads but can never work: each <key_N> whose key code
// lies outside 0..255, which no key has (committing its slot types the
// keys before it, then fails). Looked for only when the table has such a
// key, so that elements the loader ignores raise nothing.
size_t WarnOfKeysNoKeyHas(const std::string& Path, const TKeyToString& Table, std::string_view Text,
                          std::ostream& Err) {
    bool Any = false;
    for (const auto& N : Table.Nodes())
        for (const auto& Keys : N->Keys)
            for (const TKeyStroke& K : Keys) Any = Any || K.VirtualKey < 0 || K.VirtualKey > 255;
    if (!Any) return 0;
    size_t Count = 0;
    for (size_t At = Text.find("<key_"); At != std::string_view::npos; At = Text.find("<key_", At + 1)) {
        const size_t NameEnd = Text.find('>', At);
        if (NameEnd == std::string_view::npos) break;
        const std::string Name(Text.substr(At + 1, NameEnd - At - 1));
        const size_t Close = Text.find("</" + Name + ">", NameEnd);
        if (Close == std::string_view::npos) continue;
        const std::string_view Spec = Text.substr(NameEnd + 1, Close - NameEnd - 1);
        if (Spec.size() == 1) continue;  // a character: the layout's key
        TKeyStroke K;
        try {
            K = grammar::KeyStrokeOf(Spec);
        } catch (const Exception&) {
            continue;
        }
        if (K.VirtualKey >= 0 && K.VirtualKey <= 255) continue;
        const TTextPlace P = PlaceOf(Text, At);
        Err << Path << ':' << P.Line << ':' << P.Column << ": warning: <" << Name << '>'
            << Cp932ToUtf8(std::string(Spec)) << "</" << Name << ">: key code " << K.VirtualKey
            << " is outside 0-255 and no key has it; committing the slot types the keys before it, "
               "then stops with "
            << Cp932ToUtf8("\x94\xcd\x88\xcd\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b")
            << " (write a code from 000 to 255)\n";
        ++Count;
    }
    return Count;
}

}  // namespace

int RunCheck(const std::string& Path, TBuiltinLayout Layout, bool Json, std::ostream& Out,
             std::ostream& Err, bool Strict) {
    std::string Bytes;
    try {
        Bytes = ReadFileBytes(Path);
    } catch (const EFOpenError& E) {
        if (!Json) {
            // The program's words name the file: once, as its window shows them.
            Err << OpenErrorLine(E) << '\n';
            return 2;
        }
        return Report(Path, {"open", E.Message(), std::nullopt, {}, OpenFailure(E)}, Json, Out, Err, 2);
    }
    if (LooksLikeSource(Path, Bytes))
        return Report(Path,
                      {"source", "this is a table source, not a key table", std::nullopt, {},
                       "Build the key table from it: kivrel-check --build KeyTable2.ini " + Path},
                      Json, Out, Err, 1);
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
            return 0;
        }
        size_t WithKeys = 0;
        for (const auto& N : Table.Nodes())
            for (const auto& K : N->Keys) WithKeys += K.empty() ? 0 : 1;
        Out << Path << ": " << Table.Roots.size() << " roots, " << Table.Nodes().size()
            << " nodes, " << WithKeys << " slots with keystrokes\n";
        const size_t Warnings = WarnOfKeysNoKeyHas(Path, Table, Text, Err);
        return Strict && Warnings ? 1 : 0;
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
        Err << OpenErrorLine(E) << '\n';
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
