#include "tools/kivrel-check/Sheet.h"

#include "tools/kivrel-check/Check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "keyboard/KeyboardSystem.h"
#include "base/SysUtils.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"

namespace kivrel::check {

namespace {

// Millimetres: A4 portrait, four blocks a line.
constexpr double PageW = 210, PageH = 297, Margin = 10;
constexpr int Columns = 4;
constexpr double Gap = 3;
constexpr double BlockW = (PageW - 2 * Margin - (Columns - 1) * Gap) / Columns;
constexpr double CellW = BlockW / 3, CellH = 10, BlockH = 3 * CellH;
constexpr double LineH = BlockH + 4;
constexpr double TitleH = 9;
constexpr double CaptionSize = 3.4;

// Where direction D stands in the 3 x 3 block: column, row.
constexpr int Col[8] = {1, 2, 2, 2, 1, 0, 0, 0};
constexpr int Row[8] = {0, 0, 1, 2, 2, 2, 1, 0};
const char* const Arrow[8] = {"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"};

std::string Escape(std::string_view Text) {
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        case '\r': case '\n': break;  // a caption written over lines shows on one
        default: Out += C;
        }
    }
    return Out;
}

// Printed width of Text in em: wide characters one, the others about half.
double WidthEm(std::string_view Utf8) {
    double W = 0;
    try {
        for (char32_t C : DecodeUtf8(Utf8)) W += C >= 0x1100 ? 1.0 : 0.6;
    } catch (const std::invalid_argument&) {
        W = double(Utf8.size());
    }
    return W;
}

// A font size at most Size with which Text fits Width.
double FitSize(std::string_view Text, double Width, double Size) {
    const double W = WidthEm(Text);
    return W * Size > Width ? Width / W : Size;
}

std::string Num(double V) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.2f", V);
    return Buffer;
}

enum class TKind { Empty, Types, Key, SubMenu, OtherRoot, Moves };

struct TSheet {
    const TKeyToString& Table;
    std::unordered_map<const TLinkNode*, size_t> RootIndex;
    std::vector<std::string> RootNames;  // UTF-8, from the captions of the ways in
    std::string Body;
    double Y = Margin;
    int Pages = 1;

    bool Japanese = false;  // the legend's language: the captions'

    explicit TSheet(const TKeyToString& T) : Table(T) {
        for (size_t I = 0; I < T.Roots.size(); ++I) RootIndex.emplace(T.Roots[I], I);
        NameRoots();
        Japanese = HasJapaneseCaption();
    }

    // Kana or a kanji in any caption.
    bool HasJapaneseCaption() const {
        for (const auto& N : Table.Nodes())
            for (const std::string& Caption : N->Identifiers) {
                if (std::all_of(Caption.begin(), Caption.end(), [](char C) { return C >= 0; }))
                    continue;
                std::u32string Text;
                try {
                    Text = DecodeUtf8(Cp932ToUtf8(Caption));
                } catch (const std::exception&) {
                    continue;
                }
                for (const char32_t C : Text)
                    if ((C >= 0x3040 && C <= 0x30FF) || (C >= 0x4E00 && C <= 0x9FFF) ||
                        (C >= 0xFF66 && C <= 0xFF9F))
                        return true;
            }
        return false;
    }

    bool IsSubMenuSlot(const TLinkNode& N, int D) const {
        const TLinkNode* L = N.Links[D];
        return !L->IsRoot() && L != N.Root;
    }

    TKind KindOf(const TLinkNode& N, int D) const {
        if (IsSubMenuSlot(N, D)) return TKind::SubMenu;
        if (!N.Keys[D].empty()) return SlotText(N, D).empty() ? TKind::Key : TKind::Types;
        if (N.Links[D] != N.Root) return TKind::OtherRoot;
        return N.Identifiers[D].empty() ? TKind::Empty : TKind::Moves;
    }

    // A root is named by what the slots that only lead to it from other
    // roots' trees are called most often.
    void NameRoots() {
        std::vector<std::map<std::string, int>> Votes(Table.Roots.size());
        for (const auto& N : Table.Nodes())
            for (int D = 0; D < 8; ++D) {
                const auto R = RootIndex.find(N->Links[D]);
                if (R == RootIndex.end() || N->Links[D] == N->Root || !N->Keys[D].empty()) continue;
                const std::string Caption = Cp932ToUtf8(N->Identifiers[D]);
                if (!Caption.empty()) ++Votes[R->second][Caption];
            }
        for (size_t I = 0; I < Votes.size(); ++I) {
            std::string Best;
            int Count = 0;
            for (const auto& [Caption, N] : Votes[I])
                if (N > Count) Best = Caption, Count = N;
            RootNames.push_back(Best);
        }
    }

    void NewPageIfBelow(double Height) {
        const double PageTop = (Pages - 1) * PageH;
        if (Y + Height <= PageTop + PageH - Margin) return;
        ++Pages;
        Y = (Pages - 1) * PageH + Margin;
    }

    void Text(double X, double Y0, double Size, std::string_view Utf8, const char* Extra = "") {
        if (!Drawing) return;
        Body += "<text x=\"" + Num(X) + "\" y=\"" + Num(Y0) + "\" font-size=\"" + Num(Size) +
                "\"" + Extra + ">" + Escape(Utf8) + "</text>\n";
    }

    void Block(double X, double Y0, const TLinkNode& N, const std::string& Label) {
        static const std::map<TKind, const char*> Fill = {
            {TKind::Empty, "#f1f1f1"}, {TKind::Types, "#ffffff"}, {TKind::Key, "#e0f2df"},
            {TKind::SubMenu, "#d5e5ff"}, {TKind::OtherRoot, "#ffe0bd"}, {TKind::Moves, "#ffffff"}};
        Body += "<g class=\"node\">\n";
        for (int D = 0; D < 8; ++D) {
            const double CX = X + Col[D] * CellW, CY = Y0 + Row[D] * CellH;
            Body += "<rect x=\"" + Num(CX) + "\" y=\"" + Num(CY) + "\" width=\"" + Num(CellW) +
                    "\" height=\"" + Num(CellH) + "\" fill=\"" + Fill.at(KindOf(N, D)) +
                    "\" stroke=\"#888\" stroke-width=\"0.2\"/>\n";
            // A slot that sends keys and then leaves for another root says
            // where to, small in its corner (the one-shot capitals).
            const auto Target = RootIndex.find(N.Links[D]);
            if (!N.Keys[D].empty() && N.Links[D] != N.Root && Target != RootIndex.end()) {
                const std::string To = "→" + (RootNames[Target->second].empty()
                                                  ? "root" + std::to_string(Target->second)
                                                  : RootNames[Target->second]);
                Text(CX + CellW - 0.5, CY + CellH - 0.7, 1.8, To,
                     " text-anchor=\"end\" fill=\"#a05000\"");
            }
            const std::string Caption = Cp932ToUtf8(N.Identifiers[D]);
            if (Caption.empty()) continue;
            Text(CX + CellW / 2, CY + CellH / 2 + 1.2, FitSize(Caption, CellW - 1.5, CaptionSize),
                 Caption);
        }
        const double MX = X + CellW, MY = Y0 + CellH;
        Body += "<rect x=\"" + Num(MX) + "\" y=\"" + Num(MY) + "\" width=\"" + Num(CellW) +
                "\" height=\"" + Num(CellH) + "\" fill=\"#3b4a5a\"/>\n";
        Text(MX + CellW / 2, MY + CellH / 2 + 1, FitSize(Label, CellW - 1.5, 2.8), Label,
             " fill=\"#ffffff\"");
        Body += "<rect x=\"" + Num(X) + "\" y=\"" + Num(Y0) + "\" width=\"" + Num(BlockW) +
                "\" height=\"" + Num(BlockH) + "\" fill=\"none\" stroke=\"#333\" stroke-width=\"0.5\"/>\n";
        Body += "</g>\n";
    }

    // One block of the sheet: a node, its last step from the node above
    // ("↙が行"; the root's name for a root), that node's place in the same
    // group (NoParent: none) and its depth under the root.
    struct TItem {
        const TLinkNode* Node;
        std::string Step;
        size_t Parent;
        size_t Depth;
    };
    using TGroup = std::vector<TItem>;
    static constexpr size_t NoParent = static_cast<size_t>(-1);

    // The sub-menu entered by slot D of Root and every sub-menu below it,
    // each before the ones it opens, in slot order. An explicit stack: the
    // nesting may be as deep as the table is long.
    TGroup Collect(const TLinkNode& Root, int D) const {
        TGroup Out;
        struct TOpen {
            size_t Item;
            int NextSlot;
        };
        std::vector<TOpen> Stack;
        const auto Enter = [&](const TLinkNode& Parent, int E, size_t ParentItem) {
            const size_t Depth = ParentItem == NoParent ? 1 : Out[ParentItem].Depth + 1;
            Out.push_back({Parent.Links[E], Arrow[E] + Cp932ToUtf8(Parent.Identifiers[E]), ParentItem,
                           Depth});
            Stack.push_back({Out.size() - 1, 0});
        };
        Enter(Root, D, NoParent);
        while (!Stack.empty()) {
            const size_t Item = Stack.back().Item;
            const int E = Stack.back().NextSlot++;
            if (E == 8) {
                Stack.pop_back();
                continue;
            }
            const TLinkNode& Node = *Out[Item].Node;
            if (IsSubMenuSlot(Node, E)) Enter(Node, E, Item);
        }
        return Out;
    }

    // The way in to Group[I] from the root, "↗か行 ↙が行". A way of more
    // than MaxWaySteps steps shows its first step, "…" and its last ones.
    static constexpr size_t MaxWaySteps = 6;
    static std::string WayTo(const TGroup& Group, size_t I) {
        const bool Cut = Group[I].Depth > MaxWaySteps;
        std::vector<size_t> Steps;  // last step first
        for (size_t K = I; K != NoParent && Steps.size() < (Cut ? MaxWaySteps - 2 : MaxWaySteps);
             K = Group[K].Parent)
            Steps.push_back(K);
        std::string Way = Cut ? Group.front().Step + " …" : "";
        for (auto S = Steps.rbegin(); S != Steps.rend(); ++S)
            Way += (Way.empty() ? "" : " ") + Group[*S].Step;
        return Way;
    }

    // A sheet of more pages than this is no cheat sheet: it is refused.
    static constexpr int MaxPages = 100;
    bool Drawing = true;  // false: only the pages are counted

    void Tree(size_t R) {
        const TLinkNode& Root = *Table.Roots[R];
        const std::string Name = RootNames[R].empty() ? "root" + std::to_string(R) : RootNames[R];
        std::vector<TGroup> Groups{{{&Root, Name, NoParent, 0}}};
        for (int D = 0; D < 8; ++D)
            if (IsSubMenuSlot(Root, D)) Groups.push_back(Collect(Root, D));

        // Lines of blocks: each group (a sub-menu and the ones it opens, in
        // order) whole in the first line with room for it; a group wider
        // than a line gets lines of its own.
        struct TPlaced {
            const TGroup* Group;
            size_t Index;
        };
        std::vector<std::vector<TPlaced>> Lines;
        for (const TGroup& G : Groups) {
            std::vector<TPlaced>* Into = nullptr;
            for (auto& Line : Lines)
                if (Line.size() + G.size() <= size_t(Columns)) {
                    Into = &Line;
                    break;
                }
            for (size_t I = 0; I < G.size(); ++I) {
                if (!Into || Into->size() == size_t(Columns)) Into = &Lines.emplace_back();
                Into->push_back({&G, I});
            }
        }

        // A tree that fits on a page is not split over two.
        const double Height = TitleH + double(Lines.size()) * LineH;
        NewPageIfBelow(Height <= PageH - 2 * Margin ? Height : TitleH + LineH);
        std::string Title = "root" + std::to_string(R);
        if (!RootNames[R].empty()) Title += "  " + RootNames[R];
        Text(Margin, Y + 6, 5.5, Title, " text-anchor=\"start\" font-weight=\"bold\"");
        Y += TitleH;
        for (const auto& Line : Lines) {
            NewPageIfBelow(LineH);
            for (size_t I = 0; Drawing && I < Line.size(); ++I) {
                const double X = Margin + double(I) * (BlockW + Gap);
                const TItem& Item = (*Line[I].Group)[Line[I].Index];
                Block(X, Y, *Item.Node, Item.Step);
                if (Line[I].Group == &Groups.front()) continue;  // the root: no way in
                const std::string Way = WayTo(*Line[I].Group, Line[I].Index);
                Text(X + 0.5, Y - 0.8, FitSize(Way, BlockW - 1, 2.4), Way,
                     " text-anchor=\"start\" fill=\"#335\"");
            }
            Y += LineH;
        }
        Y += 2;
    }

    void Legend() {
        Text(Margin, Y + 6, 6, Japanese ? "Kivrel キー表" : "Kivrel key table",
             " text-anchor=\"start\" font-weight=\"bold\"");
        Y += 9;
        struct TItem { const char* Fill; const char* Text; };
        const TItem Ja[] = {
            {"#ffffff", "文字を打つ"}, {"#d5e5ff", "サブメニューを開く"}, {"#ffe0bd", "別の根へ"},
            {"#e0f2df", "編集キー"}, {"#f1f1f1", "空き"}};
        const TItem En[] = {
            {"#ffffff", "types text"}, {"#d5e5ff", "opens a sub-menu"}, {"#ffe0bd", "to another root"},
            {"#e0f2df", "editing key"}, {"#f1f1f1", "free"}};
        double X = Margin;
        for (const auto& I : Japanese ? Ja : En) {
            Body += "<rect x=\"" + Num(X) + "\" y=\"" + Num(Y) + "\" width=\"5\" height=\"4\" fill=\"" +
                    I.Fill + "\" stroke=\"#888\" stroke-width=\"0.2\"/>\n";
            Text(X + 6.5, Y + 3.3, 3, I.Text, " text-anchor=\"start\"");
            X += 8 + WidthEm(I.Text) * 3;
        }
        Y += 6;
        const char* const Note =
             Japanese ? "方向は表の位置のとおり(↑ 上から時計回り)。文字を打った後はその木の根に戻る。"
                        "ボタン1で確定、ボタン3で日本語入力の切り替え。"
                      : "Directions as drawn (↑ first, then clockwise). After typing, back to the "
                        "root of its tree. Button 1 commits, button 3 toggles the Japanese input method.";
        Text(Margin, Y + 3, FitSize(Note, PageW - 2 * Margin, 2.8), Note, " text-anchor=\"start\"");
        Y += 8;
    }

    // The number of pages the sheet takes.
    int CountPages() {
        Drawing = false;
        Legend();
        for (size_t R = 0; R < Table.Roots.size(); ++R) Tree(R);
        const int Count = Pages;
        Drawing = true;
        Y = Margin;
        Pages = 1;
        Body.clear();
        return Count;
    }

    std::string Document() {
        if (const int Count = CountPages(); Count > MaxPages)
            throw std::length_error("the sheet would take " + std::to_string(Count) +
                                    " A4 pages for " + std::to_string(Table.Nodes().size()) +
                                    " nodes (limit: " + std::to_string(MaxPages) + " pages)");
        Legend();
        for (size_t R = 0; R < Table.Roots.size(); ++R) Tree(R);
        const double H = Pages * PageH;
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"" + Num(H) +
               "mm\" viewBox=\"0 0 210 " + Num(H) + "\">\n"
               "<rect width=\"210\" height=\"" + Num(H) + "\" fill=\"#ffffff\"/>\n"
               "<g font-family=\"Noto Sans CJK JP, Noto Sans JP, sans-serif\" text-anchor=\"middle\" "
               "fill=\"#111\">\n" +
               Body + "</g>\n</svg>\n";
    }
};

}  // namespace

std::string SheetSvg(const TKeyToString& Table) { return TSheet(Table).Document(); }

int RunSheet(const std::string& OutPath, const std::string& KeyTablePath, TBuiltinLayout Layout,
             std::ostream& Err) {
    std::unique_ptr<TKeyToString> Table;
    if (const int Code = LoadTableForReport(KeyTablePath, Layout, Table, Err)) return Code;
    std::string Svg;
    try {
        Svg = SheetSvg(*Table);
    } catch (const std::length_error& E) {
        Err << KeyTablePath << ": " << E.what() << '\n';
        return 1;
    }
    if (int Failure = 0; !WriteFileAtomically(OutPath, Svg, &Failure)) {
        Err << WriteFailure(OutPath, Failure) << '\n';
        return 2;
    }
    return 0;
}

}  // namespace kivrel::check
