// Fuzz target: arbitrary bytes as a key table source through --build and
// back through --source. A source either fails with a source error, or
// writes a table that loads as the tree it describes; that table's own
// source reads back and builds the same tree again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "keyboard/BuiltinLayouts.h"
#include "keyboard/SysUtils.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "tools/kivrel-check/TableSource.h"

namespace {

void Require(bool Condition) {
    if (!Condition) std::abort();
}

std::unique_ptr<kivrel::TKeyToString> Load(const std::string& Text, kivrel::TBuiltinLayout Layout) {
    kivrel::TBuiltinKeyboard Keyboard(Layout);
    kivrel::TKeyboardScope Scope(Keyboard);
    try {
        return std::make_unique<kivrel::TKeyToString>(kivrel::KeyTableTextFromBytes(Text));
    } catch (const kivrel::Exception&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace kivrel;
    using namespace kivrel::check;
    if (Size == 0) return 0;
    const TBuiltinLayout Layout = Data[0] % 2 ? TBuiltinLayout::JP106 : TBuiltinLayout::US101;
    const std::string Bytes(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    TSourceTable Source;
    std::string Text;
    try {
        Source = ReadSource(Bytes);
        Text = WriteKeyTable(Source, Layout);
    } catch (const ESourceError&) {
        return 0;  // a fault of the source, with its message
    }
    const auto Built = Load(Text, Layout);
    Require(Built != nullptr);                                  // what --build writes loads
    Require(!FirstDifference(Source, *Built, Layout));          // as the tree the source says
    TSourceTable Back;
    try {
        Back = ReadSource(WriteSource(SourceFromTable(*Built, Layout, Text)));
    } catch (const ESourceError&) {
        return 0;  // a caption UTF-8 cannot carry, or nesting too deep
    }
    const auto Again = Load(WriteKeyTable(Back, Layout), Layout);
    Require(Again != nullptr && !FirstDifference(Back, *Built, Layout) && !FirstDifference(Back, *Again, Layout));
    return 0;
}
