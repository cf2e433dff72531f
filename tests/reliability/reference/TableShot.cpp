/*
 * Turns a table's node pointers into numbers, so that tables at different addresses compare equal
 * when their structure and contents match.
 */
#include "tests/reliability/reference/TableShot.h"

#include <map>

#include "keytable/TextControlUnit.h"

namespace kivrel::reference {

TTableShot ShotOf(const TKeyToString& Table) {
    std::map<const TLinkNode*, size_t> Number;
    for (const auto& N : Table.Nodes()) Number.emplace(N.get(), Number.size());
    // A null pointer becomes NoPos; a pointer to a node outside Table.Nodes() makes at() throw
    // std::out_of_range.
    auto Of = [&](const TLinkNode* P) { return P == nullptr ? NoPos : Number.at(P); };
    TTableShot Shot;
    for (const TLinkNode* R : Table.Roots) Shot.Roots.push_back(Of(R));
    for (const auto& N : Table.Nodes()) {
        TNodeShot S;
        S.Root = Of(N->Root);
        for (size_t I = 0; I < 8; ++I) S.Links[I] = Of(N->Links[I]);
        S.Keys = N->Keys;
        S.Identifiers = N->Identifiers;
        Shot.Nodes.push_back(std::move(S));
    }
    Shot.Current = Of(Table.CurrentNode);
    Shot.Direction = Table.Direction;
    return Shot;
}

}  // namespace kivrel::reference
