// The plain loader: each element is looked up by name from the start of
// its text with the plain scanner.
#include "tests/reliability/reference/RefKeyUnit.h"

#include <string>
#include <vector>

#include "keyboard/SysUtils.h"
#include "tests/reliability/reference/RefSysUtils.h"
#include "keytable/TextControlUnit.h"
#include "tests/reliability/reference/RefTextControlUnit.h"

namespace kivrel::reference {

namespace {

// Tag names as code page 932 bytes.
constexpr std::string_view MenuName = "\x93\xfc\x97\xcd";                // 入力
constexpr std::string_view CaptionName = "\x8e\xaf\x95\xca\x8e\x71";    // 識別子
constexpr std::string_view LinkName = "link";
constexpr std::string_view SendKeyName = "send_key";

std::string_view ContentOf(std::string_view Name, std::string_view Text,
                           std::string_view* Element = nullptr) {
    std::string_view Before, Content, After, Found;
    SplitElement(Name, Text, Before, Content, After, Found, reference::FindFirstElement);
    if (Element != nullptr) *Element = Found;
    return Content;
}

// A new node under Root (NoPos: a root of its own), every link at its root.
size_t NewNode(TTableShot& Table, size_t Root) {
    const size_t Index = Table.Nodes.size();
    TNodeShot& Node = Table.Nodes.emplace_back();
    Node.Root = Root == NoPos ? Index : Root;
    Node.Links.fill(Node.Root);
    return Index;
}

// The steps of the construction, with the trace kept up to date.
class TKeyTableLoader {
public:
    TKeyTableLoader(TTableShot& Table, TKeyTableTrace* Trace, std::string_view Base)
        : FTable(Table), FTrace(Trace), FBase(Base) {}

    void BuildNode(size_t Node, std::string_view Data);
    bool LoadSendKeys(size_t Node, int32_t Slot, std::string_view Text);

private:
    // Notes Element (named Name) as the one being read.
    void Mark(std::string_view Element, std::string_view Name);
    void LoadLink(size_t Node, int N, std::string_view Slot);
    void FinishSlot(size_t Node, int N, std::string_view Slot);

    TTableShot& FTable;
    TKeyTableTrace* FTrace;
    std::string_view FBase;
};

void TKeyTableLoader::Mark(std::string_view Element, std::string_view Name) {
    if (FTrace == nullptr) return;
    FTrace->ElementName.assign(Name);
    const char* const B = FBase.data();
    FTrace->ElementPos = (B != nullptr && Element.data() >= B &&
                          Element.data() <= B + FBase.size())
                             ? static_cast<size_t>(Element.data() - B)
                             : NoPos;
}

void TKeyTableLoader::LoadLink(size_t Node, int N, std::string_view Slot) {
    std::string_view Element;
    const std::string_view L = ContentOf(LinkName, Slot, &Element);
    if (L.empty()) return;
    Mark(Element, LinkName);
    // The first four bytes read "root" by convention and are skipped.
    const int32_t R = StrToInt(L.size() > 4 ? L.substr(4) : std::string_view());
    const auto& Roots = FTable.Roots;
    if (R < 0 || static_cast<size_t>(R) >= Roots.size()) throw ERangeError();
    FTable.Nodes[Node].Links[N] = Roots[static_cast<size_t>(R)];
}

void TKeyTableLoader::FinishSlot(size_t Node, int N, std::string_view Slot) {
    FTable.Nodes[Node].Identifiers[N] = std::string(ContentOf(CaptionName, Slot));
    const std::string_view Keys = ContentOf(SendKeyName, Slot);
    if (!Keys.empty()) LoadSendKeys(Node, N, Keys);
}

void TKeyTableLoader::BuildNode(size_t Node, std::string_view Data) {
    // One frame per menu being filled. A sub-menu is built whole before the
    // rest of the slot that holds it; the frames stand in for recursion so
    // that no nesting depth can exhaust the call stack.
    struct TFrame {
        size_t Node;
        std::string_view Menu;   // the menu's content
        int N = 0;               // the slot being filled
        std::string_view Slot;   // its content, while its sub-menu is built
        bool Resume = false;     // the sub-menu is done: finish the slot
    };
    std::vector<TFrame> Stack;

    std::string_view Element;
    const std::string_view First = ContentOf(MenuName, Data, &Element);
    if (Element.empty()) return;
    Stack.push_back({Node, First, 0, {}, false});

    std::string SlotName(MenuName);
    SlotName.push_back('0');
    while (!Stack.empty()) {
        TFrame& F = Stack.back();
        if (F.Resume) {
            F.Resume = false;
            FinishSlot(F.Node, F.N, F.Slot);
            ++F.N;
            continue;
        }
        if (F.N == 8) {
            Stack.pop_back();
            continue;
        }
        SlotName.back() = static_cast<char>('0' + F.N);
        const std::string_view S = ContentOf(SlotName, F.Menu);
        if (S.empty()) {
            ++F.N;
            continue;
        }
        std::string_view SubMenu;
        const std::string_view SubContent = ContentOf(MenuName, S, &SubMenu);
        if (!SubMenu.empty()) {
            const size_t Child = NewNode(FTable, FTable.Nodes[F.Node].Root);
            FTable.Nodes[F.Node].Links[F.N] = Child;
            F.Slot = S;
            F.Resume = true;
            Stack.push_back({Child, SubContent, 0, {}, false});  // F is not used after this
            continue;
        }
        LoadLink(F.Node, F.N, S);
        FinishSlot(F.Node, F.N, S);
        ++F.N;
    }
}

bool TKeyTableLoader::LoadSendKeys(size_t Node, int32_t Slot, std::string_view Text) {
    if (Slot < 0 || Slot > 7) return false;
    auto& List = FTable.Nodes[Node].Keys[static_cast<size_t>(Slot)];
    List.clear();
    for (uint64_t K = 1;; ++K) {
        const std::string Name = "key_" + std::to_string(K);
        std::string_view Element;
        const std::string_view Spec = ContentOf(Name, Text, &Element);
        if (Element.empty()) return true;
        Mark(Element, Name);
        List.push_back(KeyStrokeOf(Spec));
    }
}

}  // namespace

TTableShot BuildTable(std::string_view Text, TKeyTableTrace* Trace) {
    if (Trace != nullptr) *Trace = {};
    TTableShot Table;
    TKeyTableLoader Loader(Table, Trace, Text);

    // Roots are numbered from 0 without a gap; each is looked up from the
    // start of the text.
    std::vector<std::string_view> Contents;
    for (uint64_t N = 0;; ++N) {
        std::string_view Element;
        const std::string_view Content = ContentOf("root" + std::to_string(N), Text, &Element);
        if (Element.empty()) break;
        Contents.push_back(Content);
    }
    // Every root exists before any is filled, so a link may name a later one.
    Table.Roots.reserve(Contents.size());
    for (size_t I = 0; I < Contents.size(); ++I) Table.Roots.push_back(NewNode(Table, NoPos));
    for (size_t I = 0; I < Contents.size(); ++I)
        Loader.BuildNode(Table.Roots[I],
                         GetElement(MenuName, Contents[I], reference::FindFirstElement));

    if (Table.Roots.empty()) {
        if (Trace != nullptr) *Trace = {};
        throw ERangeError();
    }
    Table.Current = Table.Roots[0];
    Table.Direction = 0;
    return Table;
}

void BuildNode(TTableShot& Table, size_t Node, std::string_view Data, TKeyTableTrace* Trace) {
    TKeyTableLoader(Table, Trace, Data).BuildNode(Node, Data);
}

bool LoadSendKeys(TTableShot& Table, size_t Node, int32_t Slot, std::string_view Text,
                  TKeyTableTrace* Trace) {
    return TKeyTableLoader(Table, Trace, Text).LoadSendKeys(Node, Slot, Text);
}

}  // namespace kivrel::reference
