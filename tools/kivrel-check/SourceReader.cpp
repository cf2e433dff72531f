// Reading a key table source from YAML with yaml-cpp. Every value is read
// as text: YAML's booleans and numbers mean nothing here, so a caption
// "no" or "1" stays what it says.
#include <utf8.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "tools/kivrel-check/KeyNotation.h"
#include "tools/kivrel-check/TableSource.h"
#include "tools/kivrel-check/YamlFaults.h"

namespace kivrel::check {

namespace {

class TReader {
public:
    explicit TReader(std::string_view Text) : FText(Text) {
        FLineStarts.push_back(0);
        for (size_t I = 0; I < Text.size(); ++I)
            if (Text[I] == '\n') FLineStarts.push_back(I + 1);
        FCharsBefore.reserve(Text.size() / Every + 1);
        size_t Chars = 0;
        for (size_t I = 0; I < Text.size(); ++I) {
            if (I % Every == 0) FCharsBefore.push_back(Chars);
            Chars += IsLead(Text[I]);
        }
        if (Text.size() % Every == 0) FCharsBefore.push_back(Chars);
    }

    // yaml-cpp counts columns in bytes; the place counts characters.
    TSourcePlace PlaceOf(const YAML::Mark& M) const {
        if (M.line < 0 || M.column < 0) return {};
        const auto Line = static_cast<size_t>(M.line);
        if (Line >= FLineStarts.size()) return {Line + 1, 1};
        return {Line + 1, CharsBefore(ByteOf(M)) - CharsBefore(FLineStarts[Line]) + 1};
    }
    TSourcePlace PlaceOf(const YAML::Node& N) const { return PlaceOf(N.Mark()); }

    // Where scalar N's text stands in the source as it is (plain, or quoted
    // without escapes): At, the place of its first byte, and Same, how many
    // of its bytes the line spells as they are.
    struct TSpelling {
        TSourcePlace At;
        size_t Same = 0;
    };
    TSpelling SpellingOf(const YAML::Node& N) const {
        TSpelling S{PlaceOf(N), 0};
        const YAML::Mark M = N.Mark();
        if (S.At.Line == 0 || static_cast<size_t>(M.line) >= FLineStarts.size()) return S;
        const size_t From = ByteOf(M);
        std::string_view Rest = FText.substr(From, LineEnd(M.line) - From);
        const size_t Quote = !Rest.empty() && (Rest[0] == '"' || Rest[0] == '\'') ? 1 : 0;
        Rest.remove_prefix(Quote);
        const std::string& Text = N.Scalar();
        while (S.Same < Text.size() && S.Same < Rest.size() && Text[S.Same] == Rest[S.Same]) ++S.Same;
        S.At.Column += Quote;
        return S;
    }

    // The place of the byte at Offset of scalar N's text, where the source
    // spells the scalar as it is up to there; the place of N otherwise.
    TSourcePlace PlaceIn(const YAML::Node& N, size_t Offset) const {
        const TSpelling S = SpellingOf(N);
        if (Offset > S.Same) return PlaceOf(N);
        TSourcePlace P = S.At;
        for (size_t I = 0; I < Offset; ++I) P.Column += IsLead(N.Scalar()[I]);
        return P;
    }

    TSourceTable Table(const YAML::Node& Doc) {
        TSourceTable T;
        if (!Doc.IsMap()) Fail("a key table source is a mapping with roots: a list of roots", Doc, {1, 1});
        YAML::Node Roots;
        bool HasRoots = false;
        ForEachField(Doc, {"roots"}, [&](const std::string&, const YAML::Node& K, const YAML::Node& V) {
            if (!V.IsSequence() || V.size() == 0)
                Fail("roots: holds a list of at least one root", V, PlaceOf(K));
            Roots = V;
            HasRoots = true;
        });
        if (!HasRoots) Fail("no roots: (a list of at least one root)", Doc, {1, 1});
        std::set<std::string> Names;
        for (const YAML::Node& R : Roots) {
            TSourceRoot Root;
            Root.Place = PlaceOf(R);
            if (!R.IsMap()) Fail("a root is a mapping with name: and menu:", R, Root.Place);
            bool Named = false;
            ForEachField(R, {"name", "menu"}, [&](const std::string& F, const YAML::Node& K, const YAML::Node& V) {
                if (F == "name") {
                    Root.Name = Text(V, K, "name:");
                    if (Root.Name.empty()) Fail("a root's name is not empty", V, PlaceOf(K));
                    if (Root.Name.find_first_of("<>\r\n") != std::string::npos)
                        Fail("a root's name holds no <, > or line break", V, PlaceOf(K));
                    if (!Names.insert(Root.Name).second)
                        Fail("a second root named '" + Root.Name + "'", V, PlaceOf(K));
                    Named = true;
                } else {
                    // The root's own menu is level 1 of MaxSourceDepth. A root without menu: is
                    // accepted and keeps the Menu it was constructed with.
                    Menu(V, K, Root.Menu, 1);
                }
            });
            // Fields are visited in source order, so name: may come after menu:; whether it is
            // there is known only once the loop has ended.
            if (!Named) Fail("a root without name:", R, Root.Place);
            T.Roots.push_back(std::move(Root));
        }
        return T;
    }

private:
    [[noreturn]] void Fail(const std::string& Message, const YAML::Node& At, TSourcePlace Else) const {
        // For a missing or null value the error goes to Else, mostly the place of the key or of
        // the enclosing node, which is where the value would have to be added.
        const TSourcePlace P = At.IsDefined() && !At.IsNull() ? PlaceOf(At) : TSourcePlace{};
        throw ESourceError(Message, P.Line != 0 ? P : Else);
    }

    // Visits the fields of Map in order; a field not in Known, or one given
    // twice, is an error at its key.
    template <class TVisit>
    void ForEachField(const YAML::Node& Map, std::initializer_list<std::string_view> Known, TVisit&& Visit) {
        std::set<std::string> Seen;
        for (auto It = Map.begin(); It != Map.end(); ++It) {
            const YAML::Node K = It->first;  // a copy: the iterator hands out a temporary
            if (!K.IsScalar()) Fail("a field name is plain text", K, PlaceOf(Map));
            const std::string Name = K.Scalar();
            bool IsKnown = false;
            for (std::string_view N : Known) IsKnown |= N == Name;
            if (!IsKnown) {
                std::string List;
                for (std::string_view N : Known) List += (List.empty() ? "" : ", ") + std::string(N);
                Fail("unknown field '" + Name + "' (" + List + ")", K, PlaceOf(Map));
            }
            // The parser lets a repeated key through, so it has to be caught here; otherwise a
            // second menu: or name: would be visited as well and would write over or mix with the
            // first.
            if (!Seen.insert(Name).second) Fail("'" + Name + "' given twice", K, PlaceOf(Map));
            const YAML::Node V = It->second;
            Visit(Name, K, V);
        }
    }

    // A text value; null reads as empty.
    std::string Text(const YAML::Node& V, const YAML::Node& K, const std::string& What) const {
        // What an empty value means is left to the caller: a caption may be empty, while name: and
        // go: refuse it.
        if (V.IsNull()) return {};
        if (!V.IsScalar()) Fail(What + " holds text", V, PlaceOf(K));
        return V.Scalar();
    }

    // Fills M from the mapping V; K is the key that V stands under and gives the place when V is
    // null. Directions not given leave their slots as they were constructed. Slot calls back here
    // with Depth + 1 for a sub-menu, so the depth test also bounds the recursion, and it comes
    // before the null test so that an empty menu too deep is refused as well.
    void Menu(const YAML::Node& V, const YAML::Node& K, TSourceMenu& M, size_t Depth) {
        M.Place = V.IsNull() ? PlaceOf(K) : PlaceOf(V);
        if (Depth > MaxSourceDepth)
            Fail("menus nest deeper than " + std::to_string(MaxSourceDepth) + " levels", V, PlaceOf(K));
        if (V.IsNull()) return;  // a menu of eight default slots
        if (!V.IsMap()) Fail("menu: holds a mapping of directions (up, up-right, … or 0 to 7) to slots", V, PlaceOf(K));
        std::array<bool, 8> Given{};
        for (auto It = V.begin(); It != V.end(); ++It) {
            const YAML::Node DK = It->first;
            if (!DK.IsScalar()) Fail("a direction is a name or a number", DK, PlaceOf(V));
            const int D = DirectionOf(DK.Scalar());
            if (D < 0)
                Fail("unknown direction '" + DK.Scalar() + "' (up, up-right, right, down-right, down, down-left, left, up-left, or 0 to 7)",
                     DK, PlaceOf(V));
            // The test is on the direction's number, not its spelling, so "up" and "0" in one menu
            // count as the same direction given twice.
            if (Given[D]) Fail(std::string("the direction ") + DirectionName(D) + " given twice", DK, PlaceOf(V));
            Given[D] = true;
            const YAML::Node SV = It->second;
            Slot(SV, DK, M.Slots[D], Depth);
        }
    }

    // Fills S from the mapping V of one direction, K being the direction's key. A null slot keeps
    // its defaults apart from its place. Fields may come in any order, so the pairs that exclude
    // each other, text: with keys: and go: with menu:, are tested in both branches, whichever
    // comes second.
    void Slot(const YAML::Node& V, const YAML::Node& K, TSourceSlot& S, size_t Depth) {
        S.Place = PlaceOf(K);
        if (V.IsNull()) return;
        if (!V.IsMap()) Fail("a slot is a mapping of caption, text, keys, go and menu", V, PlaceOf(K));
        bool HasText = false, HasKeys = false;
        YAML::Node MenuKey;
        ForEachField(V, {"caption", "text", "keys", "go", "menu"},
                     [&](const std::string& F, const YAML::Node& FK, const YAML::Node& FV) {
            if (F == "caption") {
                S.Caption = Text(FV, FK, "caption:");
                S.CaptionPlace = FV.IsNull() ? PlaceOf(FK) : PlaceOf(FV);
                size_t Offset = 0;
                // Offset is where the lacking character starts in the caption, so that the error
                // can point into the text and not just at its start.
                if (const std::string Lacking = LackingCharacter(S.Caption, &Offset); !Lacking.empty())
                    throw ESourceError("code page 932 has no " + Lacking, PlaceIn(FV, Offset));
            } else if (F == "text") {
                if (HasKeys) Fail("text: and keys: in one slot (put everything in keys:)", FK, S.Place);
                // Set even when text: is null and adds no keystrokes, so a keys: beside it is
                // still refused.
                HasText = true;
                TextKeys(FV, FK, S);
            } else if (F == "keys") {
                if (HasText) Fail("text: and keys: in one slot (put everything in keys:)", FK, S.Place);
                HasKeys = true;
                Keys(FV, FK, S);
            } else if (F == "go") {
                S.Go = Text(FV, FK, "go:");
                S.GoPlace = FV.IsNull() ? PlaceOf(FK) : PlaceOf(FV);
                // Refusing an empty name lets the menu branch take a non-empty S.Go as the sign
                // that go: was given.
                if (S.Go.empty()) Fail("go: names a root", FV, PlaceOf(FK));
                if (S.Menu) Fail("go: in a slot with a menu, which goes into the menu", FK, S.Place);
            } else {
                if (!S.Go.empty()) Fail("menu: in a slot with go:; a slot with a menu goes into it", FK, S.Place);
                // The menu exists before it is read, so a later go: in the same slot finds S.Menu
                // set even if menu: was null.
                S.Menu = std::make_unique<TSourceMenu>();
                Menu(FV, FK, *S.Menu, Depth + 1);
            }
        });
    }

    // text: every character one keystroke.
    void TextKeys(const YAML::Node& V, const YAML::Node& K, TSourceSlot& S) {
        const std::string T = Text(V, K, "text:");
        const TSourcePlace At = V.IsNull() ? PlaceOf(K) : PlaceOf(V);
        // The places counted along the text, not from its start for each.
        const TSpelling Spelling = V.IsNull() ? TSpelling{At, 0} : SpellingOf(V);
        TSourcePlace Along = Spelling.At;
        for (size_t I = 0; I < T.size(); ++Along.Column) {
            size_t Length = 1;
            const auto Lead = static_cast<unsigned char>(T[I]);
            if (Lead >= 0xF0) Length = 4;
            else if (Lead >= 0xE0) Length = 3;
            else if (Lead >= 0xC0) Length = 2;
            const std::string Ch = T.substr(I, Length);
            const TSourcePlace Here = V.IsNull() || I > Spelling.Same ? At : Along;
            TSourceKey Key = ParseKeyNotation(Ch, Here);
            if (!Key.IsChar) throw ESourceError("'" + Ch + "' in text: is no character of one byte", Here);
            S.Keys.push_back(Key);
            I += Length;
        }
    }

    // keys: one keystroke, or a list of them.
    void Keys(const YAML::Node& V, const YAML::Node& K, TSourceSlot& S) {
        if (V.IsNull()) return;
        if (V.IsScalar()) {
            // A plain value is one notation and is not split into characters: a value of several
            // characters has to be a notation that ParseKeyNotation knows.
            S.Keys.push_back(ParseKeyNotation(V.Scalar(), PlaceOf(V)));
            return;
        }
        if (!V.IsSequence()) Fail("keys: holds a keystroke or a list of keystrokes", V, PlaceOf(K));
        for (const YAML::Node& Item : V) {
            if (!Item.IsScalar()) Fail("a keystroke is text: a character, a key name or vk:N", Item, PlaceOf(V));
            S.Keys.push_back(ParseKeyNotation(Item.Scalar(), PlaceOf(Item)));
        }
    }

    // The byte of a mark on a line of the text, and where its line ends.
    size_t LineEnd(size_t Line) const {
        return Line + 1 < FLineStarts.size() ? FLineStarts[Line + 1] - 1 : FText.size();
    }
    size_t ByteOf(const YAML::Mark& M) const {
        const auto Line = static_cast<size_t>(M.line);
        return std::min(FLineStarts[Line] + static_cast<size_t>(M.column), LineEnd(Line));
    }

    static bool IsLead(char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }

    // Characters before byte Offset: a count every Every bytes, and the rest.
    size_t CharsBefore(size_t Offset) const {
        size_t N = FCharsBefore[Offset / Every];
        for (size_t I = Offset / Every * Every; I < Offset; ++I) N += IsLead(FText[I]);
        return N;
    }

    static constexpr size_t Every = 64;
    std::string_view FText;
    std::vector<size_t> FLineStarts;   // the byte where each line begins
    std::vector<size_t> FCharsBefore;  // characters before byte N * Every
};

// The first fault of Text as UTF-8: its byte offset and what it is;
// npos when there is none.
struct TUtf8Fault {
    size_t At = std::string_view::npos;
    const char* What = "";
};
// The first fault of Text as UTF-8, as utfcpp finds and names it.
TUtf8Fault FirstNonUtf8(std::string_view Text) {
    const auto Bad = utf8::find_invalid(Text.begin(), Text.end());
    if (Bad == Text.end()) return {};
    const size_t At = static_cast<size_t>(Bad - Text.begin());
    auto It = Bad;
    switch (utf8::internal::validate_next(It, Text.end())) {
        case utf8::internal::NOT_ENOUGH_ROOM:
        case utf8::internal::INCOMPLETE_SEQUENCE: return {At, "a character cut short"};
        case utf8::internal::OVERLONG_SEQUENCE: return {At, "an overlong form"};
        case utf8::internal::INVALID_CODE_POINT:
            return {At, static_cast<unsigned char>(*Bad) == 0xED ? "a surrogate (U+D800 to U+DFFF)"
                                                                  : "a value above U+10FFFF"};
        default: return {At, "a byte that begins no character"};
    }
}

// Line breaks as YAML reads them (CR LF, CR, LF), each as LF.
std::string WithLfBreaks(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\r') {
            Out += Text[I];
        } else {
            Out += '\n';
            if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        }
    }
    return Out;
}

// Walks the YAML events of a source without building anything, so that no
// input makes the reader run without end or grow without bound: yaml-cpp
// 0.7's LoadAll adds empty documents for ever after a stray ',' (it stays
// on the token), and aliases repeat whole trees. At most two documents
// are asked for; an alias is refused; the events are counted.
class TShape : public YAML::EventHandler {
public:
    TShape(const TReader& Reader, size_t Bytes) : FReader(Reader), FMaxEvents(4 * Bytes + 64) {}

    // Whether the text holds a document after the first; where it begins.
    std::optional<YAML::Mark> SecondDocument(YAML::Parser& Parser) {
        FFirst.reset();
        if (!Parser.HandleNextDocument(*this)) return std::nullopt;
        FFirst.reset();
        if (!Parser.HandleNextDocument(*this)) return std::nullopt;
        return FFirst ? FFirst : std::optional<YAML::Mark>(FStart);
    }

    void OnDocumentStart(const YAML::Mark& M) override {
        FStart = M;
        Count();
    }
    void OnDocumentEnd() override { Count(); }
    void OnNull(const YAML::Mark& M, YAML::anchor_t) override { Node(M); }
    void OnAlias(const YAML::Mark& M, YAML::anchor_t) override {
        throw ESourceError("an alias (*name); a key table source writes each value where it stands",
                           FReader.PlaceOf(M));
    }
    void OnScalar(const YAML::Mark& M, const std::string&, YAML::anchor_t, const std::string&) override { Node(M); }
    void OnSequenceStart(const YAML::Mark& M, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        Node(M);
    }
    void OnSequenceEnd() override { Count(); }
    void OnMapStart(const YAML::Mark& M, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        Node(M);
    }
    void OnMapEnd() override { Count(); }

private:
    void Node(const YAML::Mark& M) {
        if (!FFirst) FFirst = M;
        Count();
    }
    void Count() {
        if (++FEvents > FMaxEvents)
            throw ESourceError("the YAML reader does not come to an end on this source", FReader.PlaceOf(FStart));
    }

    const TReader& FReader;
    const size_t FMaxEvents;
    size_t FEvents = 0;
    YAML::Mark FStart;
    std::optional<YAML::Mark> FFirst;  // the first node of the current document
};

}  // namespace

const char* DirectionName(size_t Direction) {
    static const char* const Names[8] = {"up",   "up-right",  "right", "down-right",
                                         "down", "down-left", "left",  "up-left"};
    return Direction < 8 ? Names[Direction] : "";
}

int DirectionOf(const std::string& Name) {
    // A single digit 0 to 7 is the direction itself; "8" or "07" falls through to the names,
    // matches none and gives -1.
    if (Name.size() == 1 && Name[0] >= '0' && Name[0] <= '7') return Name[0] - '0';
    for (size_t D = 0; D < 8; ++D)
        if (Name == DirectionName(D)) return static_cast<int>(D);
    return -1;
}

TSourceTable ReadSource(const std::string& Bytes) {
    std::string_view Bom = Bytes;
    if (Bom.substr(0, 3) == "\xEF\xBB\xBF") Bom.remove_prefix(3);
    const std::string Lf = WithLfBreaks(Bom);
    const std::string_view Text = Lf;
    if (const TUtf8Fault Bad = FirstNonUtf8(Text); Bad.At != std::string_view::npos) {
        size_t Line = 1, Column = 1;
        for (size_t I = 0; I < Bad.At; ++I) {
            if (Text[I] == '\n') {
                ++Line;
                Column = 1;
            } else if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80) {
                ++Column;
            }
        }
        throw ESourceError(std::string("not UTF-8: ") + Bad.What + " (a key table source is UTF-8 text)",
                           {Line, Column});
    }
    TReader Reader(Text);
    YAML::Node Doc;
    try {
        {
            std::istringstream In(Lf);
            YAML::Parser Parser(In);
            TShape Shape(Reader, Text.size());
            if (const auto Second = Shape.SecondDocument(Parser)) {
                // A document that starts on a ',' is the reader stuck on it.
                const size_t At = static_cast<size_t>(std::max(Second->pos, 0));
                if (At < Text.size() && Text[At] == ',')
                    throw ESourceError("a ',' outside [ ] or { }", Reader.PlaceOf(*Second));
                throw ESourceError("a second YAML document; a source is one", Reader.PlaceOf(*Second));
            }
        }
        Doc = YAML::Load(Lf);
    } catch (const YAML::DeepRecursion& E) {
        throw ESourceError("nested too deep for the YAML reader", Reader.PlaceOf(E.mark));
    } catch (const YAML::ParserException& E) {
        throw YamlFault(E.msg, Text, Reader.PlaceOf(E.mark));
    }
    if (!Doc.IsDefined() || Doc.IsNull()) throw ESourceError("no roots: the source is empty", {1, 1});
    return Reader.Table(Doc);
}

}  // namespace kivrel::check
