// For end-to-end tests: how to reach a slot of a key table with the stick,
// found in the table itself, so that the tests follow any table.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "keytable/KeyUnit.h"

namespace kivrel::test {

using TSlotTest = std::function<bool(const TLinkNode& Node, int Slot)>;

// The directions to commit, one after the other from From, so that the
// last commit is of a slot that Goal accepts and none before it sends a
// keystroke. Breadth first: the shortest such walk; none when there is none.
std::optional<std::vector<TDirection>> CommitsTo(const TLinkNode& From, const TSlotTest& Goal);

}  // namespace kivrel::test
