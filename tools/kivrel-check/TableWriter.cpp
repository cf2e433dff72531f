// Writing the key table text of a source, in the layout the shipped table
// has always had: a slot on one line, a slot with a menu around it, two
// spaces of indentation a level.
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"
#include "keytable/KeyTableGrammar.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/KeyNotation.h"
#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

namespace {

// Tag names as code page 932 bytes (keytable/KeyTableGrammar.h).
const std::string MenuTag(grammar::MenuTag);
const std::string CaptionTag(grammar::CaptionTag);

// Indexed by the numeric value of TBuiltinLayout, so the order has to follow that of the
// enumerators.
const char* const LayoutNames[] = {"us", "jp106"};

// A stray continuation byte (0x80 to 0xBF) counts as length 1, so the result is at least 1 and a
// scan that steps by it moves on even through malformed text.
size_t Utf8Length(unsigned char Lead) { return Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1; }

// How the tags "<Name>" and "</Name>" in Caption pair up, as the loader
// counts them when it looks for the end of an element named Name around
// the caption (one character at a time, a double-byte one whole): the
// openings left without their closing tag, or -1 for a closing tag before
// its opening.
long Unclosed(std::string_view Caption, const std::string& Name) {
    const std::string Open = "<" + Name + ">", Close = "</" + Name + ">";
    long Depth = 0;
    for (size_t I = 0; I < Caption.size();) {
        if (Caption.substr(I, Open.size()) == Open) {
            ++Depth;
            I += Open.size();
        } else if (Caption.substr(I, Close.size()) == Close) {
            if (--Depth < 0) return -1;
            I += Close.size();
        } else {
            I += CharWidth(Caption, I);
        }
    }
    return Depth;
}

class TWriter {
public:
    TWriter(const TSourceTable& Table, TBuiltinLayout Layout) : FTable(Table), FLayout(Layout) {
        // Since emplace leaves an existing key alone, the first of several roots with the same
        // name is the one that links reach.
        for (size_t I = 0; I < Table.Roots.size(); ++I) FRootIndex.emplace(Table.Roots[I].Name, I);
    }

    std::string Text() {
        Line("Kivrel key table, built by kivrel-check --build from its UTF-8 source: edit");
        Line("the source and build again. Code page 932, CR LF.");
        Line("");
        for (size_t N = 0; N < FTable.Roots.size(); ++N) {
            FRoot = N;
            const TSourceRoot& R = FTable.Roots[N];
            Line(Cp932(R.Name, R.Place));
            Line("<" + grammar::RootTag(N) + ">");
            FOpen.push_back({grammar::RootTag(N)});
            Menu(R.Menu, 1);
            Line("</" + grammar::RootTag(N) + ">" + Close());
            Line("");
        }
        return FOut;
    }

    // Turns the slot's link name into an index in Roots. An empty Go has its own meaning, the
    // slot's own root, so callers test for that first.
    size_t RootOf(const TSourceSlot& S) const {
        const auto It = FRootIndex.find(S.Go);
        if (It == FRootIndex.end()) throw ESourceError("no root named '" + S.Go + "'", S.GoPlace);
        return It->second;
    }

    // The caption as the table holds it: code page 932, line breaks CR LF.
    std::string Caption(const TSourceSlot& S) const {
        // The breaks go between the parts only: "a" LF "b" becomes "a" CR LF "b", and a caption
        // without a break passes through as one part.
        const auto Parts = SplitAtLineBreaks(std::string_view(S.Caption));
        std::string Lines;
        for (size_t I = 0; I < Parts.size(); ++I) {
            if (I > 0) Lines += "\r\n";
            Lines += Parts[I];
        }
        return Cp932(Lines, S.CaptionPlace);
    }

private:
    void Line(const std::string& Bytes) { FOut += Bytes + "\r\n"; }

    std::string Cp932(const std::string& Utf8, TSourcePlace Place) const {
        // Tested before the conversion so that the message names the real problem instead of a
        // lacking character.
        if (Utf8.find('\0') != std::string::npos) throw ESourceError("a NUL character, which ends a key table", Place);
        try {
            // The conversion works on the whole string and its failure does not say where;
            // LackingCharacter then searches for the character to name in the error.
            return Utf8ToCp932Exactly(Utf8);
        } catch (const std::runtime_error&) {
            throw ESourceError("code page 932 has no " + LackingCharacter(Utf8), Place);
        }
    }

    void Menu(const TSourceMenu& M, size_t Depth) {
        const std::string Pad(2 * Depth, ' ');
        Line(Pad + "<" + MenuTag + ">");
        FOpen.push_back({MenuTag});
        for (size_t D = 0; D < 8; ++D)
            if (!M.Slots[D].IsDefault()) Slot(M.Slots[D], D, Depth + 1);
        Line(Pad + "</" + MenuTag + ">" + Close());
    }

    void Slot(const TSourceSlot& S, size_t D, size_t Depth) {
        const std::string Name = grammar::SlotTag(D);
        const std::string Caption = this->Caption(S);
        FOpen.push_back({Name});
        // The caption comes first in its slot, so only the elements around
        // it count its tags: the caption's, and every one it stands in. A
        // tag that opens one of them without its pair (a table that loads
        // can hold one) gets its closing tag after that element's own, in
        // the innermost one of the name.
        const auto Unpaired = [&](const std::string& Around) {
            return ESourceError("the caption holds a tag </" + Cp932ToUtf8(Around) + "> without its opening, " +
                                    "which would end the table's element of that name",
                                S.CaptionPlace);
        };
        if (Unclosed(Caption, CaptionTag) != 0) throw Unpaired(CaptionTag);
        std::set<std::string> Counted;
        for (auto It = FOpen.rbegin(); It != FOpen.rend(); ++It) {
            if (!Counted.insert(It->Name).second) continue;
            const long Open = Unclosed(Caption, It->Name);
            if (Open < 0) throw Unpaired(It->Name);
            It->Extra += static_cast<size_t>(Open);
        }
        std::string Text = std::string(2 * Depth, ' ') + "<" + Name + "><" + CaptionTag + ">" + Caption +
                           "</" + CaptionTag + ">";
        if (!S.Go.empty())
            Text += "<" + std::string(grammar::LinkTag) + ">" + grammar::RootTag(RootOf(S)) + "</" +
                    std::string(grammar::LinkTag) + ">";
        if (!S.Keys.empty()) {
            Text += "<" + std::string(grammar::SendKeyTag) + ">";
            for (size_t K = 0; K < S.Keys.size(); ++K) {
                const TSourceKey& Key = S.Keys[K];
                if (!StrokeOf(Key, FLayout)) {
                    const std::string Ch = Cp932ToUtf8(std::string(1, Key.Char));
                    throw ESourceError("no key of the " + std::string(LayoutNames[static_cast<int>(FLayout)]) +
                                           " layout types '" + Ch + "'",
                                       Key.Place);
                }
                const std::string Tag = grammar::KeyTag(K + 1);
                Text += "<" + Tag + ">" + KeySpecOf(Key) + "</" + Tag + ">";
            }
            Text += "</" + std::string(grammar::SendKeyTag) + ">";
        }
        if (!S.Menu) {
            Line(Text + "</" + Name + ">" + Close());
            return;
        }
        Line(Text);
        Menu(*S.Menu, Depth + 1);
        Line(std::string(2 * Depth, ' ') + "</" + Name + ">" + Close());
    }

    // Closes the innermost element written: the closing tags its captions'
    // unpaired openings call for.
    std::string Close() {
        std::string Tags;
        for (size_t I = 0; I < FOpen.back().Extra; ++I) Tags += "</" + FOpen.back().Name + ">";
        FOpen.pop_back();
        return Tags;
    }

    struct TOpen {
        std::string Name;
        size_t Extra = 0;  // closing tags owed to the captions inside
    };
    std::vector<TOpen> FOpen;  // the elements the writing stands in, outermost first

    const TSourceTable& FTable;
    TBuiltinLayout FLayout;
    std::map<std::string, size_t> FRootIndex;
    size_t FRoot = 0;
    std::string FOut;
};

// Walks a source and the table built from it side by side.
class TComparer {
public:
    TComparer(const TSourceTable& Source, const TKeyToString& Built, TBuiltinLayout Layout, bool AsText)
        : FSource(Source), FBuilt(Built), FLayout(Layout), FAsText(AsText), FWriter(Source, Layout) {}

    std::optional<TSourcePlace> Run() {
        // A differing number of roots belongs to no slot, so the start of the source is reported.
        // It also has to be ruled out first, because the loop indexes both lists with the same N.
        if (FBuilt.Roots.size() != FSource.Roots.size()) return TSourcePlace{1, 1};
        for (size_t N = 0; N < FSource.Roots.size(); ++N)
            if (auto P = Menu(FSource.Roots[N].Menu, *FBuilt.Roots[N])) return P;
        return std::nullopt;
    }

private:
    std::optional<TSourcePlace> Menu(const TSourceMenu& M, const TLinkNode& Node) {
        for (size_t D = 0; D < 8; ++D) {
            const TSourceSlot& S = M.Slots[D];
            const TSourcePlace At = S.Place.Line != 0 ? S.Place : M.Place;
            const std::string Caption = FWriter.Caption(S);
            if (Node.Identifiers[D] != Caption &&
                !(FAsText && Cp932ToUtf8(Node.Identifiers[D]) == Cp932ToUtf8(Caption)))
                return At;
            if (Node.Keys[D].size() != S.Keys.size()) return At;
            for (size_t K = 0; K < S.Keys.size(); ++K)
                if (StrokeOf(S.Keys[K], FLayout) != Node.Keys[D][K]) return S.Keys[K].Place;
            const TLinkNode* Next = Node.Links[D];
            if (S.Menu) {
                if (Next->IsRoot() || Next->Root != Node.Root) return At;
                if (auto P = Menu(*S.Menu, *Next)) return P;
            } else if (Next != (S.Go.empty() ? Node.Root : FBuilt.Roots[FWriter.RootOf(S)])) {
                return At;
            }
        }
        return std::nullopt;
    }

    const TSourceTable& FSource;
    const TKeyToString& FBuilt;
    TBuiltinLayout FLayout;
    bool FAsText;
    TWriter FWriter;
};

}  // namespace

// Converts one character at a time and stops at the first that fails. Offset is written only in
// that case, so a caller must look at the returned text before using it.
std::string LackingCharacter(const std::string& Utf8, size_t* Offset) {
    for (size_t I = 0; I < Utf8.size();) {
        const auto Lead = static_cast<unsigned char>(Utf8[I]);
        const size_t Length = Utf8Length(Lead);
        const std::string Ch = Utf8.substr(I, Length);
        try {
            Utf8ToCp932Exactly(Ch);
        } catch (const std::runtime_error&) {
            // The mask keeps the payload bits of the lead byte, and each later byte adds six more.
            // For "é", bytes C3 A9, C3 & 1F is 3, then 3 * 64 + 0x29 is 0xE9, shown as U+00E9.
            uint32_t Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
            for (size_t J = 1; J < Ch.size(); ++J) Code = (Code << 6) | (static_cast<unsigned char>(Ch[J]) & 0x3F);
            char Hex[16];
            std::snprintf(Hex, sizeof Hex, "U+%04X", static_cast<unsigned>(Code));
            if (Offset != nullptr) *Offset = I;
            return "'" + Ch + "' (" + Hex + ")";
        }
        I += Length;
    }
    return {};
}

std::string WriteKeyTable(const TSourceTable& Table, TBuiltinLayout Layout) {
    return TWriter(Table, Layout).Text();
}

std::optional<TSourcePlace> FirstDifference(const TSourceTable& Source, const TKeyToString& Built,
                                            TBuiltinLayout Layout, bool AsText) {
    return TComparer(Source, Built, Layout, AsText).Run();
}

}  // namespace kivrel::check
