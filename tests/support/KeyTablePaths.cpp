/*
 * Walks the table's links from the start with a queue of nodes to expand and a map from each node
 * found to the directions that led there.
 */
#include "tests/support/KeyTablePaths.h"

#include <deque>
#include <map>

namespace kivrel::test {

std::optional<std::vector<TDirection>> CommitsTo(const TLinkNode& From, const TSlotTest& Goal) {
    std::map<const TLinkNode*, std::vector<TDirection>> Seen{{&From, {}}};
    std::deque<const TLinkNode*> Queue{&From};
    while (!Queue.empty()) {
        const TLinkNode* Node = Queue.front();
        Queue.pop_front();
        for (int D = 0; D < 8; ++D) {
            std::vector<TDirection> Path = Seen[Node];
            Path.push_back(D);
            if (Goal(*Node, D)) return Path;
            const TLinkNode* Next = Node->Links[D];
            // A slot with keys ends a path, as passing it would type; Seen keeps loops finite.
            if (Node->Keys[D].empty() && Next != nullptr && !Seen.contains(Next)) {
                Seen.emplace(Next, std::move(Path));
                Queue.push_back(Next);
            }
        }
    }
    return std::nullopt;
}

}  // namespace kivrel::test
