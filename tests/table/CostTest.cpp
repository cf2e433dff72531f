// The cost search and the Huffman bound, on a tiny table whose cheapest
// ways can be counted by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/table/TableTestUtil.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"

namespace kivrel {
namespace {

using check::CostOfText;
using check::HuffmanBound8;
using check::SlotText;

// root0: up opens a, b; right goes to root1; down types "ab" in one;
// left types d and opens a menu with e.
// root1: up c; up-right is BackSpace captioned "x" (spells nothing); right
// Enter; down-right back to root0; down a capital C that returns to root0.
// root2 types z but nothing leads to it.
const char* const Tiny = R"(<root0>
<入力>
<入力0><識別子>ab行</識別子>
<入力>
<入力0><識別子>a</識別子><send_key><key_1>a</key_1></send_key></入力0>
<入力1><識別子>b</識別子><send_key><key_1>b</key_1></send_key></入力1>
</入力>
</入力0>
<入力2><識別子>次</識別子><link>root1</link></入力2>
<入力4><識別子>ab</識別子><send_key><key_1>a</key_1><key_2>b</key_2></send_key></入力4>
<入力6><識別子>d</識別子><send_key><key_1>d</key_1></send_key>
<入力>
<入力0><識別子>e</識別子><send_key><key_1>e</key_1></send_key></入力0>
</入力>
</入力6>
</入力>
</root0>
<root1>
<入力>
<入力0><識別子>c</識別子><send_key><key_1>c</key_1></send_key></入力0>
<入力1><識別子>x</識別子><send_key><key_1>008</key_1></send_key></入力1>
<入力2><識別子>改行</識別子><send_key><key_1>013</key_1></send_key></入力2>
<入力3><識別子>前</識別子><link>root0</link></入力3>
<入力4><識別子>C</識別子><send_key><key_1>067S</key_1></send_key><link>root0</link></入力4>
</入力>
</root1>
<root2>
<入力>
<入力0><識別子>z</識別子><send_key><key_1>z</key_1></send_key></入力0>
</入力>
</root2>
)";

TEST(CostSearch, FindsTheFewestCommitsOnATinyTable) {
    const auto Table = tabletest::BuildTable(Tiny);
    const struct { const char32_t* Text; size_t Commits; size_t Unspelled; } Cases[] = {
        {U"", 0, 0},
        {U"a", 2, 0},
        {U"b", 2, 0},
        {U"ab", 1, 0},    // the two-character slot beats a then b
        {U"aab", 3, 0},
        {U"c", 2, 0},     // to root1, then c; stepping over would cost nothing but is last
        {U"cc", 3, 0},    // c stays in root1
        {U"ca", 5, 0},    // back to root0 is one more commit
        {U"de", 2, 0},    // d also opens the menu that holds e
        {U"dd", 3, 0},    // out of d's menu by any empty slot, then d again
        {U"C", 2, 0},     // a number key spec with Shift types its caption
        {U"Ca", 4, 0},    // and C's link brings the walk home
        {U"\n", 2, 0},    // Enter spells the line break
        {U"x", 0, 1},     // BackSpace's caption is no text
        {U"azb", 4, 1},   // root2 cannot be reached: z is stepped over
        {U"ed", 1, 1},    // e only right after d: stepped over, then d
    };
    for (const auto& C : Cases) {
        const auto R = CostOfText(*Table, C.Text);
        size_t Unspelled = 0;
        for (const auto& [Ch, N] : R.Unspellable) Unspelled += N;
        EXPECT_EQ(R.Commits, C.Commits) << check::EncodeUtf8(C.Text);
        EXPECT_EQ(Unspelled, C.Unspelled) << check::EncodeUtf8(C.Text);
        EXPECT_EQ(R.Spelled + Unspelled, std::u32string_view(C.Text).size());
    }
}

TEST(CostSearch, SharesASlotsCommitsAmongItsCharacters) {
    const auto Table = tabletest::BuildTable(Tiny);
    const auto R = CostOfText(*Table, U"abzc");
    ASSERT_EQ(R.PerChar.size(), 3u);
    EXPECT_DOUBLE_EQ(R.PerChar.at(U'a').Commits, 0.5);
    EXPECT_DOUBLE_EQ(R.PerChar.at(U'b').Commits, 0.5);
    EXPECT_DOUBLE_EQ(R.PerChar.at(U'c').Commits, 2.0);
    EXPECT_EQ(R.Unspellable.at(U'z'), 1u);
    EXPECT_EQ(R.Commits, 3u);
    EXPECT_DOUBLE_EQ(R.CommitsPerChar(), 1.0);
    // The bound counts only what was spelled: three symbols, one level.
    EXPECT_DOUBLE_EQ(R.HuffmanBound, 1.0);
}

TEST(CostSearch, WhatASlotSpells) {
    const auto Table = tabletest::BuildTable(R"(<root0><入力>
<入力0><識別子>変換</識別子><send_key><key_1>032</key_1></send_key></入力0>
<入力1><識別子>タブ</識別子><send_key><key_1>009</key_1></send_key></入力1>
<入力2><識別子>A</識別子><send_key><key_1>065C</key_1></send_key></入力2>
<入力3><識別子>改行</識別子><send_key><key_1>013S</key_1></send_key></入力3>
<入力4><識別子>か</識別子><send_key><key_1>k</key_1><key_2>a</key_2></send_key></入力4>
<入力5><識別子>英字</識別子></入力5>
<入力6><識別子>;</識別子><send_key><key_1>;</key_1></send_key></入力6>
</入力></root0>
)");
    const TLinkNode& R = *Table->Roots[0];
    const std::u32string Expected[8] = {U" ", U"\t", U"", U"", U"か", U"", U";", U""};
    for (int D = 0; D < 8; ++D) EXPECT_EQ(SlotText(R, D), Expected[D]) << D;
    EXPECT_EQ(SlotText(R, 8), U"");
}

TEST(HuffmanBound, MatchesOptimalEightWayTrees) {
    EXPECT_DOUBLE_EQ(HuffmanBound8({}), 0.0);
    EXPECT_DOUBLE_EQ(HuffmanBound8({{U'a', 5}}), 1.0);
    std::map<char32_t, size_t> Eight, Nine, Skewed;
    for (char32_t C = U'a'; C < U'a' + 8; ++C) Eight[C] = 3;
    Nine = Eight;
    Nine[U'z'] = 3;
    EXPECT_DOUBLE_EQ(HuffmanBound8(Eight), 1.0);
    // Nine equal: seven at one level, two at two.
    EXPECT_DOUBLE_EQ(HuffmanBound8(Nine), 11.0 / 9.0);
    // The frequent one stays on top; zero counts play no part.
    Skewed = {{U'a', 100}, {U'q', 0}};
    for (char32_t C = U'b'; C < U'b' + 8; ++C) Skewed[C] = 1;
    EXPECT_DOUBLE_EQ(HuffmanBound8(Skewed), 110.0 / 108.0);
    // 64 equal: all two levels deep.
    std::map<char32_t, size_t> Many;
    for (char32_t C = 0; C < 64; ++C) Many[C] = 7;
    EXPECT_DOUBLE_EQ(HuffmanBound8(Many), 2.0);
}

TEST(CostText, DecodesUtf8AndRejectsWhatIsNot) {
    EXPECT_EQ(check::DecodeUtf8("a\xe3\x81\x82\xf0\x9f\x98\x80"), U"a\u3042\U0001F600");
    for (const char* Bad : {"\xff", "a\xe3\x81", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
        EXPECT_THROW(check::DecodeUtf8(Bad), std::invalid_argument) << Bad;
    EXPECT_EQ(check::NormaliseText(U"\uFEFFa\r\nb\rc\n"), U"a\nb\nc\n");
}

class CostReport : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("kivrel-cost-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        Write("tiny.ini", check::Utf8ToCp932(Tiny));
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Write(const std::string& Name, const std::string& Bytes) {
        const auto Path = (Dir / Name).string();
        std::ofstream(Path, std::ios::binary) << Bytes;
        return Path;
    }
    int Run(const std::string& Text, const std::string& Table,
            double MinCoverage = check::DefaultMinCoverage) {
        Out.str("");
        Err.str("");
        return check::RunCostReport(Text, Table, TBuiltinLayout::US101, Out, Err, MinCoverage);
    }

    std::filesystem::path Dir;
    std::ostringstream Out, Err;
};

TEST_F(CostReport, PrintsTheFiguresAndWhatItCouldNotSpell) {
    const auto Text = Write("text.txt", "abzc\r\nzq");
    // What it cannot spell comes first, and 4 of 7 is below the 90 % asked.
    ASSERT_EQ(Run(Text, (Dir / "tiny.ini").string()), 1) << Err.str();
    const std::string R = Out.str();
    EXPECT_EQ(R.rfind("NOT SPELLED: 3 of 7 characters (42.9 %): q (1) z (2)\n"
                      "  the table has no way to type them; the figures below count the other 4 only\n", 0),
              0u) << R;
    // ab 1, z over, c 2 (to root1 first), Enter 1 (stays in root1), z and q over.
    EXPECT_NE(R.find("commits: 4\n"), std::string::npos) << R;
    EXPECT_NE(R.find("8-ary Huffman bound: 1.000\n"), std::string::npos) << R;
    EXPECT_NE(R.find("commits per spelled character: 1.000\n"), std::string::npos) << R;
    EXPECT_EQ(Err.str(), (Dir / "tiny.ini").string() + " spells 57.1 % of " + Text +
                             ", less than the 90 % asked: add slots for the 2 characters NOT SPELLED, "
                             "or lower --min-coverage\n");
    // The same report, and success, with a lower share asked.
    const std::string Report = R;
    EXPECT_EQ(Run(Text, (Dir / "tiny.ini").string(), 50), 0) << Err.str();
    EXPECT_EQ(Out.str(), Report);
    EXPECT_EQ(Err.str(), "");
}

TEST_F(CostReport, ATextSpelledWholeHasNoNotSpelledLine) {
    const auto Text = Write("text.txt", "abc\n");
    ASSERT_EQ(Run(Text, (Dir / "tiny.ini").string()), 0) << Err.str();
    EXPECT_EQ(Out.str().rfind("text: ", 0), 0u) << Out.str();
    EXPECT_EQ(Out.str().find("NOT SPELLED"), std::string::npos);
    EXPECT_NE(Out.str().find("commits per character: "), std::string::npos) << Out.str();
}

// A table that spells 1 of 19 characters gave "commits per character:
// 1.000" and "0.0 %" above the bound, as if it were perfect.
TEST_F(CostReport, ATableThatSpellsLittleFailsAndSaysSo) {
    const auto Text = Write("text.txt", "qqqqqqqqqqqqqqqqqqa");
    EXPECT_EQ(Run(Text, (Dir / "tiny.ini").string()), 1);
    EXPECT_EQ(Out.str().rfind("NOT SPELLED: 18 of 19 characters (94.7 %): q (18)\n", 0), 0u) << Out.str();
    EXPECT_NE(Err.str().find(" spells 5.3 % of "), std::string::npos) << Err.str();
}

TEST_F(CostReport, ReportsBadInputClearly) {
    const std::string TinyIni = (Dir / "tiny.ini").string();
    const auto Good = Write("good.txt", "ab");
    const auto NotUtf8 = Write("bad.txt", "ab\xff");
    const auto NoRoot = Write("noroot.ini", "<root1></root1>\r\n");
    const struct { std::string Text, Table; int Code; const char* Says; } Cases[] = {
        {(Dir / "missing.txt").string(), TinyIni, 2, "missing.txt"},
        {Good, (Dir / "missing.ini").string(), 2, "missing.ini"},
        {NotUtf8, TinyIni, 1, "no UTF-8 at byte 2"},
        {Good, NoRoot, 1, "範囲チェックエラー"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Run(C.Text, C.Table), C.Code) << C.Says;
        EXPECT_NE(Err.str().find(C.Says), std::string::npos) << Err.str();
        EXPECT_EQ(Out.str(), "");
    }
}

}  // namespace
}  // namespace kivrel
