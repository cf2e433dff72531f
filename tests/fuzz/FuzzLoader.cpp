// Fuzz target: arbitrary key table text through construction and
// destruction, with a built-in keyboard layout standing in for the live
// one. The outcome (tree, error, trace) must be the plain loader's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "base/SysUtils.h"
#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"
#include "tests/reliability/reference/RefKeyUnit.h"
#include "tests/reliability/reference/TableShot.h"

namespace {

void Require(bool Condition) {
    if (!Condition) std::abort();
}

using kivrel::reference::TTableShot;

// The table in one string: nodes numbered in their order of construction.
std::string Describe(const TTableShot& Table) {
    std::string D;
    auto Add = [&D](char Mark, const auto& Value) {
        D += Mark;
        if constexpr (std::is_integral_v<std::decay_t<decltype(Value)>>)
            D += std::to_string(Value);
        else
            D += Value;
    };
    for (const size_t R : Table.Roots) Add('R', R);
    for (const auto& N : Table.Nodes) {
        Add('|', N.Root);
        for (size_t I = 0; I < 8; ++I) {
            Add(';', N.Links[I]);
            Add(',', N.Identifiers[I]);
            for (const auto& K : N.Keys[I]) {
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

TTableShot ShotOf(const kivrel::TKeyToString& Table) { return kivrel::reference::ShotOf(Table); }
const TTableShot& ShotOf(const TTableShot& Table) { return Table; }

// Build(Trace) gives the table, the one of the program or the plain loader's.
template <class TBuild>
std::string Outcome(TBuild&& Build) {
    kivrel::TKeyTableTrace Trace;
    std::string D;
    try {
        const TTableShot Table = ShotOf(Build(Trace));
        D = Describe(Table);
        Require(Table.Current == Table.Roots[0] && Table.Direction == 0);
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
    const std::string Fast =
        Outcome([&](kivrel::TKeyTableTrace& T) { return kivrel::TKeyToString(Text, &T); });
    const std::string Plain =
        Outcome([&](kivrel::TKeyTableTrace& T) { return kivrel::reference::BuildTable(Text, &T); });
    Require(Fast == Plain);
    return 0;
}
