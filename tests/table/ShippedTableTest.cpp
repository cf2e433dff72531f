// The key table Kivrel ships: it loads on both built-in layouts, reaches
// everything it promises, types what its captions say, and meets its cost
// goal on the corpora.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/table/TableTestUtil.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"

namespace kivrel {
namespace {

using check::CostOfText;
using check::Cp932ToUtf8;
using check::DecodeUtf8;
using check::SlotText;
using tabletest::LoadShippedTable;
using tabletest::ReachableFrom;

const std::u32string Kana =
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    U"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉゃゅょっー、。「」・";

std::u32string Coverage() {
    std::u32string Text = Kana;
    for (char32_t C = 0x20; C < 0x7F; ++C) Text += C;  // letters, digits, punctuation, space
    return Text + U"\n\t";
}

// The romaji an input method in romaji mode turns into kana; a few common
// alternative spellings too, so that the test holds the table to romaji,
// not to one way of writing it.
const std::map<std::string, std::u32string>& RomajiRules() {
    static const std::map<std::string, std::u32string> Rules = [] {
        std::map<std::string, std::u32string> R;
        const char* const Vowels = "aiueo";
        const struct { const char* Consonant; const char32_t* Row; } Rows[] = {
            {"", U"あいうえお"}, {"k", U"かきくけこ"}, {"s", U"さしすせそ"}, {"t", U"たちつてと"},
            {"n", U"なにぬねの"}, {"h", U"はひふへほ"}, {"m", U"まみむめも"}, {"r", U"らりるれろ"},
            {"g", U"がぎぐげご"}, {"z", U"ざじずぜぞ"}, {"d", U"だぢづでど"}, {"b", U"ばびぶべぼ"},
            {"p", U"ぱぴぷぺぽ"}, {"x", U"ぁぃぅぇぉ"}, {"l", U"ぁぃぅぇぉ"},
        };
        for (const auto& Row : Rows)
            for (int V = 0; V < 5; ++V)
                R[std::string(Row.Consonant) + Vowels[V]] = std::u32string(1, Row.Row[V]);
        const std::pair<const char*, const char32_t*> Others[] = {
            {"ya", U"や"}, {"yu", U"ゆ"}, {"yo", U"よ"}, {"wa", U"わ"}, {"wo", U"を"}, {"nn", U"ん"},
            {"shi", U"し"}, {"chi", U"ち"}, {"tsu", U"つ"}, {"fu", U"ふ"}, {"ji", U"じ"},
            {"xya", U"ゃ"}, {"xyu", U"ゅ"}, {"xyo", U"ょ"}, {"lya", U"ゃ"}, {"lyu", U"ゅ"},
            {"lyo", U"ょ"}, {"xtu", U"っ"}, {"ltu", U"っ"}, {"-", U"ー"}, {",", U"、"},
            {".", U"。"}, {"[", U"「"}, {"]", U"」"}, {"/", U"・"},
        };
        for (const auto& [Romaji, Kana] : Others) R[Romaji] = Kana;
        return R;
    }();
    return Rules;
}

// What the input method makes of Romaji: longest rule first, nothing when
// some part of it is no romaji.
std::optional<std::u32string> ToKana(const std::string& Romaji) {
    std::u32string Out;
    size_t I = 0;
    while (I < Romaji.size()) {
        bool Matched = false;
        for (size_t Len = 3; Len > 0 && !Matched; --Len) {
            if (I + Len > Romaji.size()) continue;
            const auto R = RomajiRules().find(Romaji.substr(I, Len));
            if (R == RomajiRules().end()) continue;
            Out += R->second;
            I += Len;
            Matched = true;
        }
        if (!Matched) return std::nullopt;
    }
    return Out;
}

// The printable character each keystroke of Layout types.
std::map<std::pair<int32_t, bool>, char> TypedBy(TBuiltinLayout Layout) {
    std::map<std::pair<int32_t, bool>, char> Typed;
    for (char C = 0x20; C < 0x7F; ++C) {
        const int16_t Answer = BuiltinVkKeyScan(Layout, C);
        if (Answer >= 0 && (Answer & 0x0E00) == 0)
            Typed[{Answer & 0xFF, (Answer & 0x0100) != 0}] = C;
    }
    return Typed;
}

std::optional<std::string> KeysAsText(const std::vector<TKeyStroke>& Keys, TBuiltinLayout Layout) {
    static const auto Us = TypedBy(TBuiltinLayout::US101);
    static const auto Jp = TypedBy(TBuiltinLayout::JP106);
    const auto& Typed = Layout == TBuiltinLayout::JP106 ? Jp : Us;
    std::string Text;
    for (const TKeyStroke& K : Keys) {
        if (K.Ctrl || K.Alt || K.Kana) return std::nullopt;
        const auto T = Typed.find({K.VirtualKey, K.Shift});
        if (T == Typed.end()) return std::nullopt;
        Text += T->second;
    }
    return Text;
}

class ShippedTable : public ::testing::TestWithParam<TBuiltinLayout> {};

INSTANTIATE_TEST_SUITE_P(Layouts, ShippedTable,
                         ::testing::Values(TBuiltinLayout::US101, TBuiltinLayout::JP106),
                         [](const auto& Info) {
                             return Info.param == TBuiltinLayout::JP106 ? "jp106" : "us";
                         });

TEST_P(ShippedTable, EveryRootIsReachableFromRoot0AndBack) {
    const auto Table = LoadShippedTable(GetParam());
    ASSERT_EQ(Table->Roots.size(), 5u);
    const auto FromRoot0 = ReachableFrom(Table->Roots[0]);
    for (size_t R = 1; R < Table->Roots.size(); ++R) {
        EXPECT_TRUE(FromRoot0.count(Table->Roots[R])) << "root" << R;
        EXPECT_TRUE(ReachableFrom(Table->Roots[R]).count(Table->Roots[0])) << "root" << R;
    }
    // Nothing is built that no walk can reach.
    EXPECT_EQ(FromRoot0.size(), Table->Nodes().size());
}

TEST_P(ShippedTable, SpellsEveryCharacterOfTheCoverageList) {
    const auto Table = LoadShippedTable(GetParam());
    const auto R = CostOfText(*Table, Coverage());
    std::string Missing;
    for (const auto& [Ch, N] : R.Unspellable) Missing += check::ShowChar(Ch) + " ";
    EXPECT_TRUE(R.Unspellable.empty()) << Missing;
    EXPECT_EQ(R.Spelled, Coverage().size());
}

TEST_P(ShippedTable, ReachesEveryEditingKey) {
    const auto Table = LoadShippedTable(GetParam());
    const std::map<int32_t, const char*> Editing = {
        {13, "Enter"}, {8, "BackSpace"}, {46, "Delete"}, {9, "Tab"}, {27, "Esc"},
        {37, "Left"},  {38, "Up"},       {39, "Right"},  {40, "Down"}, {36, "Home"},
        {35, "End"},   {32, "Space"}};
    for (const auto& [Vk, Name] : Editing) {
        bool Found = false;
        for (const TLinkNode* N : ReachableFrom(Table->Roots[0]))
            for (const auto& Keys : N->Keys)
                Found = Found || Keys == std::vector<TKeyStroke>{TKeyStroke{Vk}};
        EXPECT_TRUE(Found) << Name;
    }
}

TEST_P(ShippedTable, KanaSlotsTypeRomajiForTheirCaption) {
    const auto Table = LoadShippedTable(GetParam());
    size_t KanaSlots = 0;
    for (const auto& N : Table->Nodes()) {
        if (N->Root != Table->Roots[0]) continue;
        for (int D = 0; D < 8; ++D) {
            const std::u32string Spells = SlotText(*N, D);
            if (Spells.empty() || Spells == U"\n" || Spells == U" ") continue;
            const std::string Caption = Cp932ToUtf8(N->Identifiers[D]);
            const auto Romaji = KeysAsText(N->Keys[D], GetParam());
            ASSERT_TRUE(Romaji) << Caption;
            EXPECT_EQ(ToKana(*Romaji), DecodeUtf8(Caption)) << Caption << " types " << *Romaji;
            ++KanaSlots;
        }
    }
    EXPECT_EQ(KanaSlots, Kana.size());  // each kana once
}

TEST_P(ShippedTable, LatinSlotsTypeTheirCaption) {
    const auto Table = LoadShippedTable(GetParam());
    for (const auto& N : Table->Nodes()) {
        if (N->Root == Table->Roots[0]) continue;
        for (int D = 0; D < 8; ++D) {
            const std::u32string Spells = SlotText(*N, D);
            const bool Special = Spells == U"\n" || Spells == U" " || Spells == U"\t";
            if (Spells.empty() || (Special && N->Keys[D].size() == 1)) continue;
            const auto Typed = KeysAsText(N->Keys[D], GetParam());
            ASSERT_TRUE(Typed);
            EXPECT_EQ(*Typed, Cp932ToUtf8(N->Identifiers[D]));
        }
    }
}

TEST_P(ShippedTable, EveryOtherSlotHasAShortCaption) {
    const auto Table = LoadShippedTable(GetParam());
    for (const auto& N : Table->Nodes())
        for (int D = 0; D < 8; ++D) {
            const bool Used = !N->Keys[D].empty() || N->Links[D] != N->Root;
            const std::u32string Caption = DecodeUtf8(Cp932ToUtf8(N->Identifiers[D]));
            if (!Used) {
                EXPECT_TRUE(Caption.empty());
                continue;
            }
            EXPECT_FALSE(Caption.empty());
            EXPECT_LE(Caption.size(), 6u) << Cp932ToUtf8(N->Identifiers[D]);
            EXPECT_EQ(Caption.find_first_of(U"\r\n"), std::u32string::npos);
        }
}

// Other tests type through this table: up-right then up is k, a; up-right
// then up-left is Enter; both come back to root0.
TEST_P(ShippedTable, KeepsTheShortWaysForKaAndEnter) {
    const auto Table = LoadShippedTable(GetParam());
    const TLinkNode* KaRow = Table->Roots[0]->Links[1];
    ASSERT_FALSE(KaRow->IsRoot());
    const int32_t K = 'K', A = 'A';
    EXPECT_EQ(KaRow->Keys[0], (std::vector<TKeyStroke>{{K}, {A}}));
    EXPECT_EQ(KaRow->Links[0], Table->Roots[0]);
    EXPECT_EQ(KaRow->Keys[7], std::vector<TKeyStroke>{TKeyStroke{13}});
    EXPECT_EQ(KaRow->Links[7], Table->Roots[0]);
}

// Counted by hand on the sheet: a kana is two commits from root0 (three
// for the voiced ones); to Latin is two, a capital two more, e one.
TEST(ShippedTableCost, ShortTextsCostTheirHandCount) {
    const auto Table = LoadShippedTable();
    const struct { const char32_t* Text; size_t Commits; } Cases[] = {
        {U"こんにちは", 10},
        {U"ねこ。\nいぬ", 12},  // 。 and Enter both sit in か行
        {U"がっこう", 9},       // が through が行: three
        {U"Kivrel\n", 17},      // 英字 2, 大文字 2 + K 2, i 2, v 2, r 2, e 1, l 2, Enter 2
    };
    for (const auto& C : Cases) {
        const auto R = CostOfText(*Table, C.Text);
        EXPECT_EQ(R.Commits, C.Commits) << check::EncodeUtf8(C.Text);
        EXPECT_TRUE(R.Unspellable.empty());
    }
}

// The figure the table was designed for: within 15 % of what the best
// fixed eight-way tree could do for each corpus, spelling all of it.
TEST(ShippedTableCost, CorporaCostWithinFifteenPercentOfTheBound) {
    const auto Table = LoadShippedTable();
    for (const char* Corpus : {"tests/corpora/ja-kana.txt", "tests/corpora/en-prose.txt"}) {
        const auto Text = check::NormaliseText(
            DecodeUtf8(check::ReadFileBytes(tabletest::SourcePath(Corpus))));
        ASSERT_GT(Text.size(), 5000u) << Corpus;
        const auto R = CostOfText(*Table, Text);
        EXPECT_TRUE(R.Unspellable.empty()) << Corpus;
        EXPECT_EQ(R.Spelled, Text.size()) << Corpus;
        EXPECT_GT(R.HuffmanBound, 1.0) << Corpus;
        EXPECT_LE(R.CommitsPerChar(), 1.15 * R.HuffmanBound) << Corpus;
    }
}

// data/en/KeyTable2.ini, for those who read English: Latin, digits and
// editing only, every caption in English and saying what its slot does.
class EnglishTable : public ::testing::TestWithParam<TBuiltinLayout> {
protected:
    static std::unique_ptr<TKeyToString> Load(TBuiltinLayout L) {
        return LoadShippedTable(L, "data/en/KeyTable2.ini");
    }
};

INSTANTIATE_TEST_SUITE_P(Layouts, EnglishTable,
                         ::testing::Values(TBuiltinLayout::US101, TBuiltinLayout::JP106),
                         [](const auto& Info) {
                             return Info.param == TBuiltinLayout::JP106 ? "jp106" : "us";
                         });

TEST_P(EnglishTable, ReachesEverythingAndSpellsAllOfAscii) {
    const auto Table = Load(GetParam());
    const auto FromRoot0 = ReachableFrom(Table->Roots[0]);
    EXPECT_EQ(FromRoot0.size(), Table->Nodes().size());
    for (size_t R = 1; R < Table->Roots.size(); ++R)
        EXPECT_TRUE(ReachableFrom(Table->Roots[R]).count(Table->Roots[0])) << "root" << R;
    std::u32string Ascii = U"\n\t";
    for (char32_t C = 0x20; C < 0x7F; ++C) Ascii += C;
    const auto R = CostOfText(*Table, Ascii);
    std::string Missing;
    for (const auto& [Ch, N] : R.Unspellable) Missing += check::ShowChar(Ch) + " ";
    EXPECT_TRUE(R.Unspellable.empty()) << Missing;
}

// A caption of one character types that character; a key's name sends
// that key; every other used slot leads somewhere. No caption holds more
// than ASCII, and an unused slot has none.
TEST_P(EnglishTable, EverySlotDoesWhatItsCaptionSays) {
    const auto Table = Load(GetParam());
    const std::map<std::string, int32_t> Named = {
        {"Space", 32}, {"Enter", 13}, {"Backspace", 8}, {"Tab", 9},   {"Delete", 46}, {"Esc", 27},
        {"Home", 36},  {"End", 35},   {"Up", 38},       {"Down", 40}, {"Left", 37},   {"Right", 39}};
    std::set<std::string> NamesSeen;
    size_t Typing = 0;
    for (const auto& N : Table->Nodes())
        for (int D = 0; D < 8; ++D) {
            const std::string Caption = Cp932ToUtf8(N->Identifiers[D]);
            const auto& Keys = N->Keys[D];
            for (const char C : Caption) EXPECT_TRUE(C >= 0x20 && C < 0x7F) << Caption;
            if (Keys.empty()) {
                EXPECT_EQ(Caption.empty(), N->Links[D] == N->Root) << Caption;
                EXPECT_FALSE(Named.count(Caption)) << Caption << " sends nothing";
                continue;
            }
            if (const auto K = Named.find(Caption); K != Named.end()) {
                EXPECT_EQ(Keys, std::vector<TKeyStroke>{TKeyStroke{K->second}}) << Caption;
                NamesSeen.insert(Caption);
                continue;
            }
            EXPECT_EQ(KeysAsText(Keys, GetParam()), std::optional<std::string>(Caption));
            ++Typing;
        }
    EXPECT_EQ(NamesSeen.size(), Named.size());
    EXPECT_GE(Typing, 94u);  // each printable ASCII character but space, some twice
}

TEST(EnglishTableCost, EnglishProseCostsWithinFifteenPercentOfTheBound) {
    const auto Table = LoadShippedTable(TBuiltinLayout::US101, "data/en/KeyTable2.ini");
    const auto Text = check::NormaliseText(
        DecodeUtf8(check::ReadFileBytes(tabletest::SourcePath("tests/corpora/en-prose.txt"))));
    const auto R = CostOfText(*Table, Text);
    EXPECT_TRUE(R.Unspellable.empty());
    EXPECT_LE(R.CommitsPerChar(), 1.15 * R.HuffmanBound);
    // Without the two commits to the Latin root of the Japanese table.
    EXPECT_LT(R.Commits, CostOfText(*LoadShippedTable(), Text).Commits);
}

}  // namespace
}  // namespace kivrel
