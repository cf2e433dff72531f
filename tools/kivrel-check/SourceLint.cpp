/*
 * Walks a parsed key table and collects warnings about key codes outside the range and about slots
 * that are probably mistakes. Both checks visit the slots through one walk with its own stack,
 * which hands each slot to a callback together with its path for the message. The range check can
 * also throw its first finding as an ESourceError, while the other check returns its findings
 * sorted by place. The table is only read.
 */
#include "tools/kivrel-check/SourceLint.h"

#include <algorithm>
#include <utility>

#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/KeyNotation.h"

namespace kivrel::check {

namespace {

// Every slot of Table with its menu's way in ("かな up-right"), in the
// order of the source; no recursion follows the nesting.
template <class TVisit>
void ForEachSlot(const TSourceTable& Table, TVisit&& Visit) {
    // One menu still being walked: Next is the direction to visit next, and 8 means the menu is
    // done. Menu points into Table, which must outlive the walk.
    struct TTodo {
        const TSourceMenu* Menu;
        std::string Path;
        size_t Next;
    };
    for (const TSourceRoot& R : Table.Roots) {
        std::vector<TTodo> Stack{{&R.Menu, R.Name, 0}};
        while (!Stack.empty()) {
            TTodo& Top = Stack.back();
            if (Top.Next == 8) {
                Stack.pop_back();
                continue;
            }
            // Next moves on before a sub-menu is pushed, so the walk resumes at the following
            // direction once that menu is popped.
            const size_t D = Top.Next++;
            const TSourceSlot& S = Top.Menu->Slots[D];
            const std::string Here = Top.Path + " " + DirectionName(D);
            Visit(S, Here);
            // The push may reallocate the stack and leave Top dangling, so it comes last; S lives
            // in the table and Here is a string of its own.
            if (S.Menu) Stack.push_back({S.Menu.get(), Here, 0});
        }
    }
}

bool IsEmpty(const TSourceMenu& M) {
    for (const TSourceSlot& S : M.Slots)
        if (!S.IsDefault()) return false;
    return true;
}

}  // namespace

std::vector<TSourceWarning> KeysNoKeyHas(const TSourceTable& Table) {
    std::vector<TSourceWarning> Found;
    ForEachSlot(Table, [&](const TSourceSlot& S, const std::string& Path) {
        for (const TSourceKey& K : S.Keys) {
            // Both bounds belong to the range: 0 and 255 pass, -1 and 256 are reported. Character
            // keystrokes are not checked by code.
            if (K.IsChar || (K.Stroke.VirtualKey >= 0 && K.Stroke.VirtualKey <= 255)) continue;
            Found.push_back({K.Place, "the key code " + std::to_string(K.Stroke.VirtualKey) + " in " +
                                          KeyName(K.Stroke) + " at " + Path +
                                          " is outside 0-255 and no key has it: committing the slot "
                                          "would type the keys before it and then fail (write vk:0 to vk:255)"});
        }
    });
    return Found;
}

void RefuseKeysNoKeyHas(const TSourceTable& Table) {
    const auto Found = KeysNoKeyHas(Table);
    if (!Found.empty()) throw ESourceError(Found.front().Message, Found.front().Place);
}

std::vector<TSourceWarning> LikelyMistakes(const TSourceTable& Table) {
    std::vector<TSourceWarning> Warnings;
    for (const TSourceRoot& R : Table.Roots)
        if (IsEmpty(R.Menu))
            Warnings.push_back({R.Place, "the root '" + R.Name +
                                             "' has an empty menu: Kivrel shows nothing there and no slot "
                                             "leads on (give it slots under menu:)"});
    ForEachSlot(Table, [&](const TSourceSlot& S, const std::string& Path) {
        if (S.Caption.empty() && !S.Keys.empty())
            Warnings.push_back({S.Place, "the slot at " + Path +
                                             " types but has no caption, so the window shows nothing "
                                             "there (add caption:)"});
        if (S.Caption.empty() && S.Menu)
            Warnings.push_back({S.Place, "the sub-menu at " + Path +
                                             " has no caption, so the window shows nothing where it "
                                             "opens (add caption:)"});
        // Characters that spell a key's name: text: Enter types E-n-t-e-r.
        if (S.Keys.size() > 1) {
            // Spelled is of use only while AllChars holds. The keys E, n, t, e, r join to "Enter",
            // which parses as a named key, and the message shows them as E-n-t-e-r.
            std::string Spelled;
            bool AllChars = true;
            for (const TSourceKey& K : S.Keys) {
                AllChars = AllChars && K.IsChar;
                Spelled += K.Char;
            }
            if (AllChars) {
                try {
                    const TSourceKey Named = ParseKeyNotation(Spelled, S.Keys.front().Place);
                    if (!Named.IsChar) {
                        std::string Letters;
                        for (const char C : Spelled) Letters += (Letters.empty() ? "" : "-") + std::string(1, C);
                        Warnings.push_back({S.Keys.front().Place,
                                            "the slot at " + Path + " types the characters " + Letters +
                                                ": did you mean keys: " + KeyName(Named.Stroke) + "?"});
                    }
                } catch (const ESourceError&) {
                    // no key's name: a text as meant
                }
            }
        }
    });
    // Empty roots were added before any slot, and slots come by direction number, so the list is
    // not yet in line order. Stability keeps two warnings at one place, such as keys and a
    // sub-menu both lacking a caption, in the order they were added.
    std::stable_sort(Warnings.begin(), Warnings.end(), [](const TSourceWarning& A, const TSourceWarning& B) {
        return std::pair(A.Place.Line, A.Place.Column) < std::pair(B.Place.Line, B.Place.Column);
    });
    return Warnings;
}

}  // namespace kivrel::check
