#include "Check.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

#include "CheckIo.h"
#include "KeyUnit.h"
#include "SysUtils.h"

namespace kivrel::check {

namespace {

using json = nlohmann::ordered_json;

// The program's own message for an empty key table, for this path.
const std::string_view EmptySuffix = "\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";  // が存在しません

json TreeOf(const TKeyToString& Table) {
    std::map<const TLinkNode*, size_t> Ids;
    for (const auto& N : Table.Nodes()) Ids.emplace(N.get(), Ids.size());
    json Roots = json::array();
    for (const TLinkNode* R : Table.Roots) Roots.push_back(Ids.at(R));
    json Nodes = json::array();
    for (const auto& N : Table.Nodes()) {
        json Slots = json::array();
        for (size_t I = 0; I < 8; ++I) {
            json Keys = json::array();
            for (const TKeyStroke& K : N->Keys[I])
                Keys.push_back({{"vk", K.VirtualKey},
                                {"shift", K.Shift},
                                {"ctrl", K.Ctrl},
                                {"alt", K.Alt},
                                {"kana", K.Kana}});
            Slots.push_back({{"caption", Cp932ToUtf8(N->Identifiers[I])},
                             {"keys", std::move(Keys)},
                             {"next", Ids.at(N->Links[I])}});
        }
        Nodes.push_back({{"id", Ids.at(N.get())}, {"root", Ids.at(N->Root)}, {"slots", std::move(Slots)}});
    }
    return {{"roots", std::move(Roots)}, {"nodes", std::move(Nodes)}};
}

struct TFailure {
    std::string Kind;
    std::string Message;  // code page 932
    std::optional<TTextPlace> Place;
    std::string Element;  // code page 932
};

int Report(const std::string& Path, const TFailure& F, bool Json, std::ostream& Out,
           std::ostream& Err, int Code) {
    if (Json) {
        json Error = {{"kind", F.Kind}, {"message", Cp932ToUtf8(F.Message)}, {"line", nullptr},
                      {"column", nullptr}};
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
    if (!F.Element.empty())
        Err << " (in <" << Cp932ToUtf8(F.Element) << ">)";
    else if (F.Kind == "range" && !F.Place)
        Err << " (no <root0> among the top-level elements)";
    Err << '\n';
    return Code;
}

}  // namespace

int RunCheck(const std::string& Path, TBuiltinLayout Layout, bool Json, std::ostream& Out,
             std::ostream& Err) {
    std::string Text;
    try {
        Text = LoadKeyTableFile(Path);
    } catch (const EFOpenError& E) {
        return Report(Path, {"open", E.Message(), std::nullopt, {}}, Json, Out, Err, 2);
    }
    if (Text.empty())
        return Report(Path, {"empty", Path + std::string(EmptySuffix), std::nullopt, {}}, Json, Out,
                      Err, 1);

    TBuiltinKeyboard Keyboard(Layout);
    TKeyboardScope Scope(Keyboard);
    TKeyTableTrace Trace;
    try {
        const TKeyToString Table(Text, &Trace);
        if (Json) {
            Out << TreeOf(Table).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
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
                   E.Message(), std::nullopt, Trace.ElementName};
        if (Trace.ElementPos != static_cast<size_t>(-1)) F.Place = PlaceOf(Text, Trace.ElementPos);
        return Report(Path, F, Json, Out, Err, 1);
    }
}

int LoadTableForReport(const std::string& Path, TBuiltinLayout Layout,
                       std::unique_ptr<TKeyToString>& Table, std::ostream& Err) {
    std::string Text;
    try {
        Text = LoadKeyTableFile(Path);
    } catch (const EFOpenError& E) {
        Err << Cp932ToUtf8(E.Message()) << '\n';
        return 2;
    }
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
