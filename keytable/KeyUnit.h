// The key table: a tree of eight-way menu nodes built from the key table
// text, and the walk through it as directions are chosen and committed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Direction.h"
#include "keyboard/KeyboardUnit.h"

namespace kivrel {

class TKeyToString;

// One menu node: eight slots, each with a caption, keystrokes and the
// node that committing it leads to.
class TLinkNode {
public:
    // Root null makes the node a root of its own. Every link starts at the
    // node's root; captions and keystroke lists start empty.
    TLinkNode(TKeyToString* Owner, TLinkNode* Root);
    TLinkNode(const TLinkNode&) = delete;
    TLinkNode& operator=(const TLinkNode&) = delete;

    TKeyToString* Owner;
    TLinkNode* Root;
    std::array<TLinkNode*, 8> Links;
    std::array<std::vector<TKeyStroke>, 8> Keys;
    std::array<std::string, 8> Identifiers;

    // Links[Index]; ERangeError for an Index outside 0..7.
    TLinkNode* GetLink(int32_t Index) const;
    // Identifiers[Index]; the empty text for an Index outside 0..7.
    std::string GetIdentifier(int32_t Index) const;
    // Sends Keys[Index] in order, one SendKey each; ERangeError for an
    // Index outside 0..7, before anything is sent. A key code outside
    // 0..255 fails with ERangeError, its Detail naming the key and slot.
    void SendSlotKeys(int32_t Index) const;
    bool IsRoot() const noexcept { return Root == this; }
};

// Where the loader was when a construction failed: the element whose
// content it was reading, and why it failed in words (KeyTableProblem.h
// puts them together for the error box and kivrel-check).
struct TKeyTableTrace {
    size_t ElementPos = static_cast<size_t>(-1);  // offset of its "<" in the text
    std::string ElementName;                       // its name; empty when none
    std::string Reason;  // e.g. "<link>root5</link>: the table has roots 0-1"
};

// The key table. Owns every node it builds.
class TKeyToString {
public:
    // Builds the tree from the whole key table text (code page 932). Throws
    // the error of the first failing step (ERangeError, EConvertError);
    // everything built by then is released. When Trace is given it holds,
    // after a failure, the element being read.
    explicit TKeyToString(std::string_view Text, TKeyTableTrace* Trace = nullptr);
    virtual ~TKeyToString();
    TKeyToString(const TKeyToString&) = delete;
    TKeyToString& operator=(const TKeyToString&) = delete;

    std::vector<TLinkNode*> Roots;   // Roots[N] is the node of <rootN>
    TLinkNode* CurrentNode = nullptr;
    TDirection Direction = 0;

    // Direction := Value when it lies in -1..7; any other value is ignored.
    void SetDirection(int32_t Value) noexcept;
    TLinkNode* Current() const noexcept { return CurrentNode; }
    // CurrentNode when Direction is -1, else its successor in Direction.
    TLinkNode* Target() const;
    bool TargetIsRoot() const { return Target()->IsRoot(); }
    // Sends the selected slot's keystrokes, then moves to its successor;
    // nothing with Direction -1. A keystroke that fails leaves the state
    // as it was.
    void Commit();

    // Every node, in the order of construction: the roots first, then each
    // sub-menu node as it was built.
    const std::vector<std::unique_ptr<TLinkNode>>& Nodes() const noexcept { return FNodes; }

private:
    friend class TKeyTableLoader;
    TLinkNode* NewNode(TLinkNode* Root);
    std::vector<std::unique_ptr<TLinkNode>> FNodes;
};

// The keystroke of Spec, the content of a <key_N>: grammar::KeyStrokeOf
// (keytable/KeyTableGrammar.h).
TKeyStroke KeyStrokeOf(std::string_view Spec);

// Fills the slots of Node from Data, a whole <入力> element (or empty).
// Sub-menus nest to any depth: no recursion follows the nesting.
void BuildNode(TLinkNode& Node, std::string_view Data, TKeyTableTrace* Trace = nullptr);

// Replaces Keys[Slot] of Node with the keystrokes of Text, the content of
// a <send_key>. False, changing nothing, for a Slot outside 0..7.
bool LoadSendKeys(TLinkNode& Node, int32_t Slot, std::string_view Text,
                  TKeyTableTrace* Trace = nullptr);

}  // namespace kivrel
