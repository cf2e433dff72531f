// Fuzz target: arbitrary key table text through construction and
// destruction, with a built-in keyboard layout standing in for the live
// one. The outcome (tree, error, trace) must be the plain loader's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

#include "BuiltinLayouts.h"
#include "KeyUnit.h"
#include "RefKeyUnit.h"
#include "SysUtils.h"

namespace {

void Require(bool Condition) {
    if (!Condition) std::abort();
}

// The table in one string: nodes numbered in their order of construction.
template <class TTable>
std::string Describe(const TTable& Table) {
    std::map<const void*, size_t> Number;
    for (const auto& N : Table.Nodes()) Number.emplace(N.get(), Number.size());
    std::string D;
    auto Add = [&D](char Mark, const auto& Value) {
        D += Mark;
        if constexpr (std::is_integral_v<std::decay_t<decltype(Value)>>)
            D += std::to_string(Value);
        else
            D += Value;
    };
    for (const auto* R : Table.Roots) Add('R', Number.at(R));
    for (const auto& N : Table.Nodes()) {
        Add('|', Number.at(N->Root));
        for (size_t I = 0; I < 8; ++I) {
            Add(';', Number.at(N->Links[I]));
            Add(',', N->Identifiers[I]);
            for (const auto& K : N->Keys[I]) {
                Add(',', K.VirtualKey);
                if (K.Shift) D += 'S';
                if (K.Ctrl) D += 'C';
                if (K.Alt) D += 'A';
                if (K.Kana) D += 'K';
            }
        }
    }
    return D;
}

template <class TTable, class TTrace>
std::string Outcome(const std::string& Text) {
    TTrace Trace;
    std::string D;
    try {
        const TTable Table(Text, &Trace);
        D = Describe(Table);
        Require(Table.CurrentNode == Table.Roots[0] && Table.Direction == 0);
    } catch (const kivrel::ERangeError& E) {
        D = "range " + E.Message();
    } catch (const kivrel::EConvertError& E) {
        D = "convert " + E.Message();
    }
    return D + "@" + std::to_string(Trace.ElementPos) + Trace.ElementName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The first byte picks the layout; the rest is the text.
    if (Size < 1) return 0;
    kivrel::TBuiltinKeyboard Keyboard(Data[0] & 1 ? kivrel::TBuiltinLayout::JP106
                                                  : kivrel::TBuiltinLayout::US101);
    kivrel::TKeyboardScope Scope(Keyboard);
    const std::string Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    const std::string Fast = Outcome<kivrel::TKeyToString, kivrel::TKeyTableTrace>(Text);
    const std::string Plain =
        Outcome<kivrel::reference::TKeyToString, kivrel::reference::TKeyTableTrace>(Text);
    Require(Fast == Plain);
    return 0;
}
