#include "keytable/KeyUnit.h"

#include <array>
#include <cstdio>
#include <string>

#include "base/SysUtils.h"
#include "keytable/KeyTableGrammar.h"
#include "keytable/TagIndex.h"

namespace kivrel {

// Lets the loader below add nodes to the key table that it fills.
class TKeyTableLoader {
public:
    static TLinkNode* NewNode(TKeyToString& Table, TLinkNode* Root) { return Table.NewNode(Root); }
};

namespace {

using grammar::CaptionTag;
using grammar::LinkTag;
using grammar::MenuTag;
using grammar::SendKeyTag;

// Text as a reason shows it: at most 40 characters, line breaks as spaces.
std::string Shown(std::string_view Text) {
    std::string Out;
    size_t Characters = 0;
    for (size_t I = 0; I < Text.size(); I += CharWidth(Text, I)) {
        if (++Characters > 40) {
            Out += "...";
            break;
        }
        const char C = Text[I];
        Out.append(C == '\r' || C == '\n' ? std::string_view(" ") : Text.substr(I, CharWidth(Text, I)));
    }
    return Out;
}

// Element Name with Content, as a reason quotes it.
std::string Quoted(std::string_view Name, std::string_view Content) {
    return "<" + std::string(Name) + ">" + Shown(Content) + "</" + std::string(Name) + ">";
}

// A one-byte character as a reason names it: "(" (0x28), a space.
std::string CharacterName(char C) {
    const auto B = static_cast<unsigned char>(C);
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "0x%02X", B);
    if (B == ' ') return "a space (0x20)";
    if ((B > 0x20 && B < 0x7F) || (B >= 0xA1 && B <= 0xDF))
        return "\"" + std::string(1, C) + "\" (" + Hex + ")";
    return std::string("the byte ") + Hex;
}

// The steps of the construction over an index of the text's tags. Every
// lookup of an element by name, like the tag scanner's, takes the first
// top-level element of that name in its text; one walk over a text's
// top-level elements answers all the lookups in it, and the index lets the
// walk step over each element at once. So each tag is looked at a few
// times in all, whatever the nesting, and the order of work (and so which
// error comes first) is that of the plain lookups.
template <class TPos>
class TLoader {
    using TIndex = TTagIndex<TPos>;
    static constexpr TPos None = TIndex::None;

public:
    TLoader(const TIndex& Index, TKeyTableTrace* Trace)
        : FIndex(Index), FTrace(Trace), FStamp(Index.NameCount(), 0),
          FFirst(Index.NameCount(), None) {
        FMenu = Index.NameOf(MenuTag);
        FCaption = Index.NameOf(CaptionTag);
        FLink = Index.NameOf(LinkTag);
        FSendKey = Index.NameOf(SendKeyTag);
        for (int N = 0; N < 8; ++N) FSlot[N] = Index.NameOf(grammar::SlotTag(N));
    }

    // Takes in the top-level elements of the text from lead tag First to
    // byte Bound, for Lookup.
    void IndexTopLevel(TPos First, TPos Bound) {
        ++FPass;
        FIndex.ForEachTopLevel(First, Bound, [this](TPos I) {
            const TPos Name = FIndex.Name(I);
            if (FStamp[Name] != FPass) {
                FStamp[Name] = FPass;
                FFirst[Name] = I;
            }
            return true;
        });
    }
    // The first element named Name in the text last taken in, or None.
    TPos Lookup(TPos Name) const noexcept {
        return Name < FStamp.size() && FStamp[Name] == FPass ? FFirst[Name] : None;
    }
    TPos Lookup(std::string_view Name) const noexcept { return Lookup(FIndex.NameOf(Name)); }

    TPos WholeText() const noexcept { return static_cast<TPos>(FIndex.Text().size()); }
    TPos Menu() const noexcept { return FMenu; }
    std::string_view Content(TPos I) const noexcept {
        return FIndex.Text().substr(FIndex.ContentBegin(I),
                                    FIndex.ContentEnd(I) - FIndex.ContentBegin(I));
    }
    // The first <入力> element of the content of element I.
    TPos MenuIn(TPos I) {
        IndexTopLevel(FIndex.Inside(I), FIndex.ContentEnd(I));
        return Lookup(FMenu);
    }

    void BuildMenu(TLinkNode& Node, TPos Menu);
    void LoadKeys(TLinkNode& Node, int32_t Slot, TPos First, TPos Bound);

private:
    std::array<TPos, 8> SlotsOf(TPos Menu) {
        IndexTopLevel(FIndex.Inside(Menu), FIndex.ContentEnd(Menu));
        std::array<TPos, 8> Slots;
        for (int N = 0; N < 8; ++N) Slots[N] = Lookup(FSlot[N]);
        return Slots;
    }
    // Notes why the element being read fails.
    void Explain(std::string Reason) {
        if (FTrace != nullptr) FTrace->Reason = std::move(Reason);
    }
    // Notes element I (named Name) as the one being read.
    void Mark(TPos I, std::string_view Name) {
        if (FTrace == nullptr) return;
        FTrace->ElementName.assign(Name);
        FTrace->ElementPos = FIndex.Pos(I);
    }
    // The name number of "key_K", looked up once for each K.
    TPos KeyName(size_t K) {
        while (FKeyNames.size() <= K)
            FKeyNames.push_back(FIndex.NameOf(grammar::KeyTag(FKeyNames.size())));
        return FKeyNames[K];
    }
    void LoadLink(TLinkNode& Node, int N, TPos Link);
    void FinishSlot(TLinkNode& Node, int N, TPos Caption, TPos SendKey);

    const TIndex& FIndex;
    TKeyTableTrace* FTrace;
    std::vector<TPos> FStamp, FFirst;  // by name: the walk that met it, its first element
    TPos FPass = 0;
    TPos FMenu, FCaption, FLink, FSendKey;
    std::array<TPos, 8> FSlot;
    std::vector<TPos> FKeyNames;
};

template <class TPos>
void TLoader<TPos>::LoadLink(TLinkNode& Node, int N, TPos Link) {
    if (Link == None) return;
    const std::string_view L = Content(Link);
    if (L.empty()) return;
    Mark(Link, LinkTag);
    // The first four bytes read "root" by convention and are skipped.
    const std::string_view Number = L.size() > 4 ? L.substr(4) : std::string_view();
    int32_t R = 0;
    try {
        R = StrToInt(Number);
    } catch (const EConvertError&) {
        Explain(Quoted(LinkTag, L) + ": \"" + Shown(Number) +
                "\" after the first four bytes is no root number");
        throw;
    }
    const auto& Roots = Node.Owner->Roots;
    if (R < 0 || static_cast<size_t>(R) >= Roots.size()) {
        Explain(Quoted(LinkTag, L) + ": the table has " +
                (Roots.size() == 1 ? std::string("only root0")
                                   : "roots 0-" + std::to_string(Roots.size() - 1)));
        throw ERangeError();
    }
    Node.Links[N] = Roots[static_cast<size_t>(R)];
}

template <class TPos>
void TLoader<TPos>::FinishSlot(TLinkNode& Node, int N, TPos Caption, TPos SendKey) {
    Node.Identifiers[N] = Caption == None ? std::string() : std::string(Content(Caption));
    if (SendKey != None && FIndex.ContentBegin(SendKey) != FIndex.ContentEnd(SendKey))
        LoadKeys(Node, N, FIndex.Inside(SendKey), FIndex.ContentEnd(SendKey));
}

template <class TPos>
void TLoader<TPos>::BuildMenu(TLinkNode& Node, TPos Menu) {
    // One frame per menu being filled. A sub-menu is built whole before the
    // rest of the slot that holds it; the frames stand in for recursion so
    // that no nesting depth can exhaust the call stack.
    struct TFrame {
        TLinkNode* Node;
        std::array<TPos, 8> Slots;  // the menu's slot elements
        int N = 0;                  // the slot being filled
        TPos Caption = None, SendKey = None;  // its elements, while its sub-menu is built
        bool Resume = false;        // the sub-menu is done: finish the slot
    };
    std::vector<TFrame> Stack;
    Stack.push_back({&Node, SlotsOf(Menu)});

    while (!Stack.empty()) {
        TFrame& F = Stack.back();
        if (F.Resume) {
            F.Resume = false;
            FinishSlot(*F.Node, F.N, F.Caption, F.SendKey);
            ++F.N;
            continue;
        }
        if (F.N == 8) {
            Stack.pop_back();
            continue;
        }
        const TPos S = F.Slots[F.N];
        if (S == None || FIndex.ContentBegin(S) == FIndex.ContentEnd(S)) {
            ++F.N;
            continue;
        }
        IndexTopLevel(FIndex.Inside(S), FIndex.ContentEnd(S));
        const TPos Sub = Lookup(FMenu), Link = Lookup(FLink);
        const TPos Caption = Lookup(FCaption), SendKey = Lookup(FSendKey);
        if (Sub != None) {
            TLinkNode* Child = TKeyTableLoader::NewNode(*F.Node->Owner, F.Node->Root);
            F.Node->Links[F.N] = Child;
            F.Caption = Caption;
            F.SendKey = SendKey;
            F.Resume = true;
            TFrame Inner{Child, SlotsOf(Sub)};
            Stack.push_back(Inner);  // F is not used after this
            continue;
        }
        LoadLink(*F.Node, F.N, Link);
        FinishSlot(*F.Node, F.N, Caption, SendKey);
        ++F.N;
    }
}

template <class TPos>
void TLoader<TPos>::LoadKeys(TLinkNode& Node, int32_t Slot, TPos First, TPos Bound) {
    auto& List = Node.Keys[static_cast<size_t>(Slot)];
    List.clear();
    IndexTopLevel(First, Bound);
    for (size_t K = 1;; ++K) {
        const TPos Element = Lookup(KeyName(K));
        if (Element == None) return;
        if (FTrace == nullptr) {
            List.push_back(KeyStrokeOf(Content(Element)));
            continue;
        }
        const std::string Name = grammar::KeyTag(K);
        Mark(Element, Name);
        const std::string_view Spec = Content(Element);
        try {
            List.push_back(KeyStrokeOf(Spec));
        } catch (const ERangeError&) {
            Explain(Quoted(Name, Spec) + ": the keyboard layout has no key that types " +
                    CharacterName(Spec[0]));
            throw;
        } catch (const EConvertError&) {
            Explain(Quoted(Name, Spec) + ": \"" + Shown(Spec.substr(0, 3)) +
                    "\" is no key code; a key is one character, or a code of three digits "
                    "followed by S, C, A or K (065S)");
            throw;
        }
    }
}

template <class TPos>
void BuildTable(TKeyToString& Table, std::string_view Text, TKeyTableTrace* Trace) {
    const TTagIndex<TPos> Index(Text);
    TLoader<TPos> Loader(Index, Trace);

    // Roots are numbered from 0 without a gap.
    Loader.IndexTopLevel(0, Loader.WholeText());
    std::vector<TPos> Elements;
    for (uint64_t N = 0;; ++N) {
        const TPos Element = Loader.Lookup(grammar::RootTag(N));
        if (Element == TTagIndex<TPos>::None) break;
        Elements.push_back(Element);
    }
    // Every root exists before any is filled, so a link may name a later one.
    Table.Roots.reserve(Elements.size());
    for (size_t I = 0; I < Elements.size(); ++I)
        Table.Roots.push_back(TKeyTableLoader::NewNode(Table, nullptr));
    for (size_t I = 0; I < Elements.size(); ++I) {
        const TPos Menu = Loader.MenuIn(Elements[I]);
        if (Menu != TTagIndex<TPos>::None) Loader.BuildMenu(*Table.Roots[I], Menu);
    }
}

template <class TPos>
void BuildNodeFrom(TLinkNode& Node, std::string_view Data, TKeyTableTrace* Trace) {
    const TTagIndex<TPos> Index(Data);
    TLoader<TPos> Loader(Index, Trace);
    Loader.IndexTopLevel(0, Loader.WholeText());
    const TPos Menu = Loader.Lookup(Loader.Menu());
    if (Menu != TTagIndex<TPos>::None) Loader.BuildMenu(Node, Menu);
}

template <class TPos>
void LoadKeysFrom(TLinkNode& Node, int32_t Slot, std::string_view Text, TKeyTableTrace* Trace) {
    const TTagIndex<TPos> Index(Text);
    TLoader<TPos> Loader(Index, Trace);
    Loader.LoadKeys(Node, Slot, 0, Loader.WholeText());
}

// Offsets of 32 bits where they do, to keep the index small.
bool Fits32(std::string_view Text) noexcept { return Text.size() < UINT32_MAX; }

}  // namespace

TKeyStroke KeyStrokeOf(std::string_view Spec) { return grammar::KeyStrokeOf(Spec); }

TLinkNode::TLinkNode(TKeyToString* AOwner, TLinkNode* ARoot)
    : Owner(AOwner), Root(ARoot != nullptr ? ARoot : this) {
    Links.fill(Root);
}

TLinkNode* TLinkNode::GetLink(int32_t Index) const {
    if (Index < 0 || Index > 7) throw ERangeError();
    return Links[static_cast<size_t>(Index)];
}

std::string TLinkNode::GetIdentifier(int32_t Index) const {
    if (Index < 0 || Index > 7) return {};
    return Identifiers[static_cast<size_t>(Index)];
}

void TLinkNode::SendSlotKeys(int32_t Index) const {
    if (Index < 0 || Index > 7) throw ERangeError();
    const auto& List = Keys[static_cast<size_t>(Index)];
    for (size_t K = 0; K < List.size(); ++K) {
        const TKeyStroke& Key = List[K];
        try {
            SendKey(Key.VirtualKey, Key.Shift, Key.Ctrl, Key.Alt, Key.Kana);
        } catch (ERangeError& E) {
            if (Key.VirtualKey < 0 || Key.VirtualKey > 255)
                E.SetDetail("<key_" + std::to_string(K + 1) + "> of \"" +
                            Identifiers[static_cast<size_t>(Index)] + "\": key code " +
                            std::to_string(Key.VirtualKey) +
                            (Key.VirtualKey < 0 ? " is below 0" : " is above 255") +
                            ", no key has it.");
            throw;
        }
    }
}

TKeyToString::TKeyToString(std::string_view Text, TKeyTableTrace* Trace) {
    if (Trace != nullptr) *Trace = {};
    const std::string_view Scan = ScanText(Text);
    if (Fits32(Scan))
        BuildTable<uint32_t>(*this, Scan, Trace);
    else
        BuildTable<uint64_t>(*this, Scan, Trace);

    if (Roots.empty()) {
        if (Trace != nullptr) {
            *Trace = {};
            Trace->Reason = "no <root0> among the top-level elements";
        }
        throw ERangeError();
    }
    CurrentNode = Roots[0];
    Direction = 0;
}

TKeyToString::~TKeyToString() = default;

TLinkNode* TKeyToString::NewNode(TLinkNode* Root) {
    FNodes.push_back(std::make_unique<TLinkNode>(this, Root));
    return FNodes.back().get();
}

void TKeyToString::SetDirection(int32_t Value) noexcept {
    if (Value >= -1 && Value <= 7) Direction = Value;
}

TLinkNode* TKeyToString::Target() const {
    return Direction == -1 ? CurrentNode : CurrentNode->GetLink(Direction);
}

void TKeyToString::Commit() {
    if (Direction == -1) return;
    CurrentNode->SendSlotKeys(Direction);
    CurrentNode = CurrentNode->GetLink(Direction);
}

void BuildNode(TLinkNode& Node, std::string_view Data, TKeyTableTrace* Trace) {
    const std::string_view Scan = ScanText(Data);
    if (Fits32(Scan))
        BuildNodeFrom<uint32_t>(Node, Scan, Trace);
    else
        BuildNodeFrom<uint64_t>(Node, Scan, Trace);
}

bool LoadSendKeys(TLinkNode& Node, int32_t Slot, std::string_view Text, TKeyTableTrace* Trace) {
    if (Slot < 0 || Slot > 7) return false;
    const std::string_view Scan = ScanText(Text);
    if (Fits32(Scan))
        LoadKeysFrom<uint32_t>(Node, Slot, Scan, Trace);
    else
        LoadKeysFrom<uint64_t>(Node, Slot, Scan, Trace);
    return true;
}

}  // namespace kivrel
