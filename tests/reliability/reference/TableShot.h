// A key table as plain data, for comparing two constructions: nodes are
// numbered in their order of construction and refer to each other by
// number. The program's table is turned into one with ShotOf; the plain
// loader (RefKeyUnit.h) builds into one directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keytable/KeyUnit.h"

namespace kivrel::reference {

struct TNodeShot {
    size_t Root = 0;
    std::array<size_t, 8> Links{};
    std::array<std::vector<TKeyStroke>, 8> Keys;
    std::array<std::string, 8> Identifiers;
    friend bool operator==(const TNodeShot&, const TNodeShot&) = default;
};

struct TTableShot {
    std::vector<size_t> Roots;    // Roots[N] is the node of <rootN>
    std::vector<TNodeShot> Nodes;  // the roots first, then each sub-menu as built
    size_t Current = 0;
    int32_t Direction = 0;
    friend bool operator==(const TTableShot&, const TTableShot&) = default;
};

// The nodes of Table (TKeyToString::Nodes), its roots, current node and
// direction.
TTableShot ShotOf(const TKeyToString& Table);

}  // namespace kivrel::reference
