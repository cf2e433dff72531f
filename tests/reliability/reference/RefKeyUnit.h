// The plain loader, kept unchanged in its own namespace: the reference that
// the linear-time loader in keytable/ is tested against. It builds the way
// TKeyToString, BuildNode and LoadSendKeys do (keytable/KeyUnit.h: the
// same nodes in the same order, the same errors and trace), over the plain
// scanner, into a table snapshot instead of the program's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keytable/KeyUnit.h"
#include "tests/reliability/reference/TableShot.h"

namespace kivrel::reference {

// As TKeyToString(Text, Trace).
TTableShot BuildTable(std::string_view Text, TKeyTableTrace* Trace = nullptr);

// As BuildNode and LoadSendKeys on node Table.Nodes[Node].
void BuildNode(TTableShot& Table, size_t Node, std::string_view Data,
               TKeyTableTrace* Trace = nullptr);
bool LoadSendKeys(TTableShot& Table, size_t Node, int32_t Slot, std::string_view Text,
                  TKeyTableTrace* Trace = nullptr);

}  // namespace kivrel::reference
