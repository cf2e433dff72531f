// A source from a built table, and a source as YAML (yaml-cpp's emitter,
// which quotes whatever YAML would read otherwise).
#include <yaml-cpp/yaml.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "base/SysUtils.h"
#include "keyboard/KeyboardSystem.h"
#include "keytable/TextControlUnit.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/KeyNotation.h"
#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

namespace {

// Makes a TSourceTable from a built table and writes such a source out as YAML. TFromTable first
// gives every root a name, because go: fields refer to roots by name, and then walks each root's
// tree, turning links into sub-menus or go: names and keystrokes into characters where the layout
// has one. WriteSource takes any TSourceTable and leaves out default slots, which the reader fills
// in again. What a source cannot hold, such as too deep a nesting or caption bytes outside code
// page 932, ends in ESourceError.
std::string Hex(std::string_view Bytes) {
    std::string H;
    // Room for a space, two digits and the terminating zero. The cast to unsigned char below keeps
    // bytes from 80 up at two digits where char is signed.
    char B[4];
    for (const char C : Bytes) {
        std::snprintf(B, sizeof B, "%s%02X", H.empty() ? "" : " ", static_cast<unsigned char>(C));
        H += B;
    }
    return H;
}

// A name a root can have in a source: no brackets, no line break, and not
// of the form rootN that unnamed roots get.
constexpr size_t MaxLineName = 24;

bool Nameable(const std::string& Name) {
    // The reader refuses the same characters in a root's name, so a name taken here can be read
    // back.
    if (Name.empty() || Name.find_first_of("<>\r\n") != std::string::npos) return false;
    // "root12" is refused, "root" and "root1a" are not. NameRoots gives out rootN without looking
    // at the names taken, so a found name of that form could make two roots share one name.
    return !(Name.size() > 4 && Name.compare(0, 4, "root") == 0 &&
             Name.find_first_not_of("0123456789", 4) == std::string::npos);
}

// A keyboard on which every one-byte character has a key of its own, with
// all four modifiers, so that a table built with it shows which keystrokes
// its text gave as characters: with Flip, each character's key is another
// one, and only those keystrokes change.
class TRecordingKeyboard : public TKeyboardSystem {
public:
    explicit TRecordingKeyboard(bool Flip) : FFlip(Flip) {}
    int16_t VkKeyScanA(char Ch) override {
        return static_cast<int16_t>(0x0F00 | ((static_cast<unsigned char>(Ch) ^ (FFlip ? 1 : 0)) & 0xFF));
    }
    void KeybdEvent(uint8_t, uint8_t, uint32_t, uintptr_t) override {}

private:
    bool FFlip;
};

// For each node of the table Text builds (in the order of construction),
// slot and keystroke: the character the text gave it as, or 0 for a key
// given by its code. Empty when the text does not build.
using TGivenAs = std::vector<std::array<std::vector<char>, 8>>;
TGivenAs CharactersGiven(std::string_view Text) {
    if (Text.empty()) return {};
    TRecordingKeyboard Plain(false), Flipped(true);
    std::unique_ptr<TKeyToString> A, B;
    try {
        {
            TKeyboardScope Scope(Plain);
            A = std::make_unique<TKeyToString>(Text);
        }
        TKeyboardScope Scope(Flipped);
        B = std::make_unique<TKeyToString>(Text);
    } catch (const std::exception&) {
        return {};
    }
    if (A->Nodes().size() != B->Nodes().size()) return {};
    TGivenAs Given(A->Nodes().size());
    for (size_t N = 0; N < Given.size(); ++N)
        for (size_t D = 0; D < 8; ++D) {
            const auto& Ka = A->Nodes()[N]->Keys[D];
            const auto& Kb = B->Nodes()[N]->Keys[D];
            if (Ka.size() != Kb.size()) return {};
            for (size_t K = 0; K < Ka.size(); ++K)
                Given[N][D].push_back(Ka[K].VirtualKey != Kb[K].VirtualKey
                                          ? static_cast<char>(Ka[K].VirtualKey)
                                          : '\0');
        }
    return Given;
}

class TFromTable {
public:
    TFromTable(const TKeyToString& Table, TBuiltinLayout Layout, std::string_view Text)
        : FTable(Table), FChars(Layout), FText(Text), FGiven(CharactersGiven(Text)) {
        if (FGiven.size() != Table.Nodes().size()) FGiven.clear();
        for (size_t N = 0; N < FGiven.size(); ++N) FIndex.emplace(Table.Nodes()[N].get(), N);
    }

    TSourceTable Run() {
        NameRoots();
        TSourceTable S;
        FNotes.clear();
        for (size_t N = 0; N < FTable.Roots.size(); ++N) {
            TSourceRoot R;
            R.Name = FNames.at(FTable.Roots[N]);
            Menu(*FTable.Roots[N], R.Menu, R.Name, 1);
            S.Roots.push_back(std::move(R));
        }
        S.Notes = FNotes;
        return S;
    }

private:
    // The line of plain text right before <rootN>, as a built table has
    // it; empty when there is none, or when it is long enough to be a
    // comment rather than a name.
    std::string LineBefore(size_t N) const {
        const auto It = FRootAt.find("root" + std::to_string(N));
        if (It == FRootAt.end()) return {};
        std::string_view Before = FText.substr(0, It->second);
        if (Before.size() < 2 || Before.substr(Before.size() - 2) != "\r\n") return {};
        Before.remove_suffix(2);
        const size_t Start = Before.rfind("\r\n");
        // More bytes than a name's characters take at most: no name.
        if (Before.size() - (Start == std::string_view::npos ? 0 : Start + 2) > 2 * MaxLineName) return {};
        const std::string Line = Utf8(std::string(Before.substr(Start == std::string_view::npos ? 0 : Start + 2)), "");
        size_t Characters = 0;
        for (const char C : Line) Characters += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
        return Characters <= MaxLineName ? Line : std::string();
    }

    // A root is named by the line before it in the text, else after the
    // first caption, in the order of construction, of a slot in another
    // tree that only goes there, else rootN.
    void NameRoots() {
        // Where each top-level element first stands, in one walk over the
        // text (a lookup for each root would walk it once a root).
        std::string_view Name;
        for (size_t Pos = 0, Open = 0, End = 0; FindFirstElement(FText, Pos, Open, End, Name); Pos = End)
            if (Name.substr(0, 4) == "root") FRootAt.emplace(std::string(Name), Open);
        std::map<const TLinkNode*, std::string> Found;
        std::set<std::string> Taken;
        for (size_t R = 0; R < FTable.Roots.size(); ++R)
            if (const std::string Name = LineBefore(R); Nameable(Name) && Taken.insert(Name).second)
                Found.emplace(FTable.Roots[R], Name);
        for (const auto& N : FTable.Nodes())
            for (size_t D = 0; D < 8; ++D) {
                const TLinkNode* To = N->Links[D];
                if (!To->IsRoot() || To == N->Root || !N->Keys[D].empty() || Found.count(To)) continue;
                const std::string Name = Utf8(N->Identifiers[D], "");
                if (Nameable(Name) && Taken.insert(Name).second) Found.emplace(To, Name);
            }
        for (size_t R = 0; R < FTable.Roots.size(); ++R) {
            const auto It = Found.find(FTable.Roots[R]);
            FNames[FTable.Roots[R]] = It != Found.end() ? It->second : "root" + std::to_string(R);
        }
    }

    // The caption in UTF-8, line breaks as LF; an error for bytes that are
    // no code page 932 character, since UTF-8 cannot carry them.
    std::string Utf8(const std::string& Bytes, const std::string& Path) const {
        for (size_t I = 0; I < Bytes.size();) {
            const size_t Length = CharWidth(Bytes, I);
            const std::string Ch = Bytes.substr(I, Length);
            const std::string Unicode = Cp932ToUtf8(Ch);
            if (Unicode.find("\xEF\xBF\xBD") != std::string::npos) {
                if (Path.empty()) return {};
                throw ESourceError("the caption at " + Path + " holds the bytes " + Hex(Ch) +
                                   ", which are no code page 932 character");
            }
            // A character code page 932 has twice (the NEC and IBM rows):
            // UTF-8 keeps the character, the build writes its other code.
            if (!Path.empty() && Length == 2) {
                std::string Back;
                try {
                    Back = Utf8ToCp932Exactly(Unicode);
                } catch (const std::runtime_error&) {
                    Back = Ch;  // the check of the written source finds it
                }
                if (Back != Ch)
                    FNotes.push_back("the caption at " + Path + " holds " + Hex(Ch) + ", '" + Unicode +
                                     "', a character code page 932 also has as " + Hex(Back) +
                                     ", which the source builds");
            }
            I += Length;
        }
        std::string Text = Cp932ToUtf8(Bytes), Lf;
        for (size_t I = 0; I < Text.size(); ++I)
            if (!(Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')) Lf += Text[I];
        return Lf;
    }

    void Menu(const TLinkNode& Node, TSourceMenu& M, const std::string& Path, size_t Depth) {
        if (Depth > MaxSourceDepth)
            throw ESourceError("menus nest deeper than " + std::to_string(MaxSourceDepth) +
                               " levels at " + Path + ", more than a source holds");
        for (size_t D = 0; D < 8; ++D) {
            TSourceSlot& S = M.Slots[D];
            const std::string Here = Path + " " + DirectionName(D);
            S.Caption = Utf8(Node.Identifiers[D], Here);
            // A keystroke the text gave as a character stays that character;
            // one given by its code stays the code, whatever the layout
            // types with it. Without the text, what the layout types.
            const auto Given = FIndex.find(&Node);
            for (size_t I = 0; I < Node.Keys[D].size(); ++I) {
                const TKeyStroke& K = Node.Keys[D][I];
                TSourceKey Key;
                const char C = Given != FIndex.end() ? FGiven[Given->second][D].at(I) : FChars.CharacterOf(K);
                if (C) {
                    Key.IsChar = true;
                    Key.Char = C;
                } else {
                    Key.Stroke = K;
                }
                S.Keys.push_back(Key);
            }
            const TLinkNode* Next = Node.Links[D];
            if (!Next->IsRoot()) {
                S.Menu = std::make_unique<TSourceMenu>();
                Menu(*Next, *S.Menu, Here, Depth + 1);
            } else if (Next != Node.Root) {
                S.Go = FNames.at(Next);
            }
        }
    }

    const TKeyToString& FTable;
    mutable std::vector<std::string> FNotes;
    TCharacterKeys FChars;
    std::string_view FText;
    TGivenAs FGiven;
    std::unordered_map<const TLinkNode*, size_t> FIndex;  // into FGiven
    std::unordered_map<std::string, size_t> FRootAt;  // rootN -> where its first element opens
    std::map<const TLinkNode*, std::string> FNames;
};

void EmitMenu(YAML::Emitter& Out, const TSourceMenu& M);

void EmitSlot(YAML::Emitter& Out, const TSourceSlot& S) {
    // A slot without a sub-menu goes on one line in braces; one with a sub-menu stays in block
    // style so that the nesting shows as indentation.
    if (!S.Menu) Out << YAML::Flow;
    Out << YAML::BeginMap;
    if (!S.Caption.empty()) Out << YAML::Key << "caption" << YAML::Value << S.Caption;
    // Starts false for a slot without keystrokes, so neither text: nor keys: is written for it.
    // Keystrokes a and b give text: ab; a single one without a character sends them all to keys:,
    // because the reader refuses both fields in one slot.
    bool AllChars = !S.Keys.empty();
    for (const TSourceKey& K : S.Keys) AllChars = AllChars && K.IsChar;
    if (AllChars) {
        std::string Text;
        for (const TSourceKey& K : S.Keys) Text += K.Char;
        Out << YAML::Key << "text" << YAML::Value << Cp932ToUtf8(Text);
    } else if (!S.Keys.empty()) {
        const auto Notation = [](const TSourceKey& K) {
            return K.IsChar ? Cp932ToUtf8(std::string(1, K.Char)) : KeyName(K.Stroke);
        };
        Out << YAML::Key << "keys" << YAML::Value;
        if (S.Keys.size() == 1) {
            Out << Notation(S.Keys[0]);
        } else {
            // Flow is asked for again because a slot with a sub-menu is in block style, and the
            // list should still stay on one line.
            Out << YAML::Flow << YAML::BeginSeq;
            for (const TSourceKey& K : S.Keys) Out << Notation(K);
            Out << YAML::EndSeq;
        }
    }
    if (!S.Go.empty()) Out << YAML::Key << "go" << YAML::Value << S.Go;
    if (S.Menu) {
        Out << YAML::Key << "menu" << YAML::Value;
        EmitMenu(Out, *S.Menu);
    }
    Out << YAML::EndMap;
}

void EmitMenu(YAML::Emitter& Out, const TSourceMenu& M) {
    bool Empty = true;
    for (const TSourceSlot& S : M.Slots) Empty = Empty && S.IsDefault();
    // A menu with nothing to say is written as {}, which the reader accepts as a mapping without
    // directions.
    if (Empty) {
        Out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
        return;
    }
    Out << YAML::BeginMap;
    for (size_t D = 0; D < 8; ++D) {
        // Left out because the reader leaves a direction that is not given at its defaults.
        if (M.Slots[D].IsDefault()) continue;
        Out << YAML::Key << DirectionName(D) << YAML::Value;
        EmitSlot(Out, M.Slots[D]);
    }
    Out << YAML::EndMap;
}

}  // namespace

TSourceTable SourceFromTable(const TKeyToString& Table, TBuiltinLayout Layout, std::string_view Text) {
    return TFromTable(Table, Layout, Text).Run();
}

std::string WriteSource(const TSourceTable& Table) {
    YAML::Emitter Out;
    Out.SetIndent(2);
    Out << YAML::BeginMap << YAML::Key << "roots" << YAML::Value << YAML::BeginSeq;
    for (const TSourceRoot& R : Table.Roots) {
        Out << YAML::BeginMap << YAML::Key << "name" << YAML::Value << R.Name << YAML::Key << "menu"
            << YAML::Value;
        EmitMenu(Out, R.Menu);
        Out << YAML::EndMap;
    }
    Out << YAML::EndSeq << YAML::EndMap;
    // The emitter remembers an error and ignores what follows, so one test at the end covers the
    // whole output.
    if (!Out.good()) throw ESourceError("cannot write the source: " + Out.GetLastError());
    // The two heading lines are YAML comments, so the reader passes over them.
    return "# Kivrel key table source, UTF-8. Build the table with\n"
           "#   kivrel-check --build KeyTable2.ini THIS_FILE\n" +
           std::string(Out.c_str()) + "\n";
}

}  // namespace kivrel::check
