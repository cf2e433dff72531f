/*
 * Builds key tables for tests under a chosen built-in keyboard layout, from text or a source tree
 * file, and collects the nodes linked from a given one.
 */
#include "tests/table/TableTestUtil.h"

#include <vector>

#include "keyboard/KeyboardSystem.h"
#include "keytable/KeyTableText.h"
#include "tools/kivrel-check/CheckIo.h"

namespace kivrel::tabletest {

std::string SourcePath(std::string_view Relative) {
    return std::string(KIVREL_SOURCE_DIR) + "/" + std::string(Relative);
}

std::unique_ptr<TKeyToString> BuildTable(std::string_view Utf8, TBuiltinLayout Layout) {
    // Declared before Scope, so it outlives it; both last until the table is built and are gone
    // once the caller holds it.
    TBuiltinKeyboard Keyboard(Layout);
    TKeyboardScope Scope(Keyboard);
    return std::make_unique<TKeyToString>(KeyTableTextFromBytes(check::Utf8ToCp932(Utf8)));
}

std::unique_ptr<TKeyToString> LoadShippedTable(TBuiltinLayout Layout, std::string_view Relative) {
    TBuiltinKeyboard Keyboard(Layout);
    TKeyboardScope Scope(Keyboard);
    return std::make_unique<TKeyToString>(
        check::LoadKeyTableFile(SourcePath(Relative)));
}

std::set<const TLinkNode*> ReachableFrom(const TLinkNode* From) {
    std::set<const TLinkNode*> Seen{From};
    std::vector<const TLinkNode*> Todo{From};
    while (!Todo.empty()) {
        const TLinkNode* N = Todo.back();
        Todo.pop_back();
        // A node is queued only on its first insertion into Seen, so the walk ends even where
        // links loop back.
        for (const TLinkNode* L : N->Links)
            if (Seen.insert(L).second) Todo.push_back(L);
    }
    return Seen;
}

}  // namespace kivrel::tabletest
