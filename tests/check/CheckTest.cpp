/*
 * Calls the functions behind kivrel-check inside the test process, with string streams in place of
 * the console, and compares exit codes, text and parsed JSON with literal expectations. Typically
 * a test writes a small table into the fixture's scratch folder, converted to Shift-JIS by Sj, and
 * hands its path to Run or to one of the other modes. The exit codes form one scheme: 0 for a
 * table that loads, 1 for content that is refused, 2 for a path that cannot be opened or written.
 * A failure shows up as a line in Err or, in JSON mode, as an "error" object in Out, and many
 * tests check both. The tests that need no tool run exercise the file reading, terminal filtering,
 * encoding and place helpers directly.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/SysUtils.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestText.h"
#include "keyboard/BuiltinLayouts.h"
#include "keyboard/KeyboardSystem.h"
#include "keytable/KeyTableProblem.h"
#include "keytable/KeyUnit.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/Sheet.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/Cost.h"
#include "tools/kivrel-check/Sheet.h"
#include "tools/kivrel-check/Build.h"
#include "platform/posix/PosixFiles.h"

using namespace kivrel;
using kivrel::test::Sj;
namespace fs = std::filesystem;

namespace {

class Checker : public test::TScratchFolder {
protected:
    Checker() : TScratchFolder("kivrel-check") {}

    struct TRun {
        int Code;
        std::string Out, Err;
    };
    // Each call has its own streams, so a text run and a JSON run of the same file can be compared
    // without one leaking into the other. The default layout matters for one-byte kana key specs,
    // which US101 refuses and JP106 accepts.
    TRun Run(const std::string& Path, bool Json = false,
             TBuiltinLayout Layout = TBuiltinLayout::US101) {
        std::ostringstream Out, Err;
        const int Code = check::RunCheck(Path, Layout, Json, Out, Err);
        return {Code, Out.str(), Err.str()};
    }
};

TEST_F(Checker, SummarisesTheWorkedExample) {
    const TRun R = Run(KIVREL_WORKED_EXAMPLE);
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out, std::string(KIVREL_WORKED_EXAMPLE) + ": 2 roots, 3 nodes, 6 slots with keystrokes\n");
}

TEST_F(Checker, PrintsTheWorkedExampleTreeAsJson) {
    const TRun R = Run(KIVREL_WORKED_EXAMPLE, true);
    ASSERT_EQ(R.Code, 0) << R.Err;
    const auto J = nlohmann::json::parse(R.Out);
    // The numbers in "roots" and "next" are indices into "nodes". The two roots take 0 and 1 and
    // the submenu follows as 2, so it is picked out below by position.
    EXPECT_EQ(J["roots"], nlohmann::json::parse("[0,1]"));
    ASSERT_EQ(J["nodes"].size(), 3u);
    const auto& R0 = J["nodes"][0];
    const auto& R1 = J["nodes"][1];
    const auto& S = J["nodes"][2];
    EXPECT_EQ(R0["root"], 0);
    EXPECT_EQ(S["root"], 0);
    EXPECT_EQ(R1["root"], 1);
    // ASSERT rather than EXPECT, because the lines below index slots up to 7 and would read past a
    // shorter array.
    for (const auto& N : J["nodes"]) ASSERT_EQ(N["slots"].size(), 8u);
    EXPECT_EQ(R0["slots"][0]["caption"], "か行");
    // Slot 0 opens node 2, the submenu, and slot 2 of that submenu has "next" 0, which leads back
    // to the root it belongs to.
    EXPECT_EQ(R0["slots"][0]["next"], 2);
    EXPECT_EQ(R0["slots"][2]["caption"], "改行");
    EXPECT_EQ(R0["slots"][2]["keys"],
              nlohmann::json::parse(R"([{"vk":13,"shift":false,"ctrl":false,"alt":false,"kana":false}])"));
    EXPECT_EQ(R0["slots"][6]["next"], 1);
    EXPECT_EQ(R0["slots"][7]["next"], 0);
    EXPECT_EQ(S["slots"][0]["caption"], "か");
    EXPECT_EQ(S["slots"][0]["keys"].size(), 2u);
    // Virtual key codes of letters equal their capital ASCII codes: 75 is K and 73 is I. The slot
    // か thus starts with K and holds two keystrokes, as romaji input needs.
    EXPECT_EQ(S["slots"][0]["keys"][0]["vk"], 75);
    EXPECT_EQ(S["slots"][2]["keys"][1]["vk"], 73);
    EXPECT_EQ(S["slots"][2]["next"], 0);
    EXPECT_EQ(R1["slots"][0]["keys"][0]["shift"], true);
    EXPECT_EQ(R1["slots"][4]["caption"], "全選択");
    EXPECT_EQ(R1["slots"][4]["keys"][0]["ctrl"], true);
    EXPECT_EQ(R1["slots"][4]["next"], 0);
    EXPECT_EQ(R1["slots"][6]["next"], 0);
    // A slot that does not lead elsewhere carries its own root as "next", not null, so here root 1
    // names itself.
    EXPECT_EQ(R1["slots"][1]["next"], 1);
    // The fields stand in the documented order.
    EXPECT_EQ(R.Out.find("{\"id\":0,\"root\":0,\"slots\":[{\"caption\":"), R.Out.find("{\"id\""));
}

// One broken table and the failure expected of it. Line decides the shape of the text: with a
// place, the reason follows a colon; with 0, no place is printed and the reason stands in
// brackets.
struct TRow {
    const char* Why;
    std::string Table;   // UTF-8, lines joined with LF
    std::string Kind;
    std::string Message; // UTF-8
    int Line, Column;    // 0: no place
    std::string Element;
    std::string Reason;  // UTF-8
};

class CheckerFailures : public Checker, public ::testing::WithParamInterface<TRow> {};

// Checks one failure in both output forms, so the text and the JSON cannot drift apart.
TEST_P(CheckerFailures, GiveTheMessageAndWhere) {
    const TRow& C = GetParam();
    const std::string Path = Write("t.ini", Sj(C.Table));
    const TRun Text = Run(Path);
    EXPECT_EQ(Text.Code, 1);
    // Builds the expected line piece by piece. For the row "link out of range" it is the path,
    // ":2:1", ": " and the message, " (in <link>)", then ": " and the reason. For "no root0" it is
    // the path, ": " and the message, then the reason in brackets.
    std::string Want = Path;
    if (C.Line) Want += ":" + std::to_string(C.Line) + ":" + std::to_string(C.Column);
    Want += ": " + C.Message;
    if (!C.Element.empty()) Want += " (in <" + C.Element + ">)";
    Want += C.Line ? ": " + C.Reason : " (" + C.Reason + ")";
    EXPECT_EQ(Text.Err, Want + "\n") << C.Why;

    const TRun Json = Run(Path, true);
    EXPECT_EQ(Json.Code, 1);
    const auto J = nlohmann::json::parse(Json.Out)["error"];
    EXPECT_EQ(J["kind"], C.Kind);
    EXPECT_EQ(J["message"], C.Message);
    EXPECT_EQ(J["reason"], C.Reason);
    if (C.Line) {
        EXPECT_EQ(J["line"], C.Line);
        EXPECT_EQ(J["column"], C.Column);
    } else {
        // A failure without a place gives null for the line, not 0, so a reader of the JSON cannot
        // take it for a real position.
        EXPECT_TRUE(J["line"].is_null());
    }
}

// Lines and columns count from 1, and columns count characters, not bytes. In "link no integer"
// the third line has two spaces and the five characters of <入力1> before <link>, which gives column
// 8; counted in Shift-JIS bytes it would be 10.
INSTANTIATE_TEST_SUITE_P(
    Check, CheckerFailures,
    ::testing::Values(
        TRow{"no root0", "<root1></root1>", "range", "範囲チェックエラー", 0, 0, "",
             "no <root0> among the top-level elements"},
        TRow{"link no integer", "<root0>\n<入力>\n  <入力1><link>rootx</link></入力1>\n</入力>\n</root0>",
             "convert", "'x' は整数ではありません", 3, 8, "link",
             "<link>rootx</link>: \"x\" after the first four bytes is no root number"},
        TRow{"link out of range", "<root0><入力><入力1>\n<link>root3</link></入力1></入力></root0>",
             "range", "範囲チェックエラー", 2, 1, "link", "<link>root3</link>: the table has only root0"},
        TRow{"key spec no integer",
             "<root0><入力><入力0><send_key>\n <key_1>a</key_1><key_2>65S</key_2></send_key></入力0></入力></root0>",
             "convert", "'65S' は整数ではありません", 2, 18, "key_2",
             "<key_2>65S</key_2>: \"65S\" is no key code; a key is one character, or a code of three "
             "digits followed by S, C, A or K (065S)"},
        TRow{"key spec no key types",
             "<root0><入力><入力0><send_key><key_1>ｱ</key_1></send_key></入力0></入力></root0>", "range",
             "範囲チェックエラー", 1, 27, "key_1",
             "<key_1>ｱ</key_1>: the keyboard layout has no key that types \"ｱ\" (0xB1)"}));

// The shipped table in the encodings editors save it in: refused with the
// way out, in every mode that reads a key table.
TEST_F(Checker, ATableInAnotherEncodingIsRefusedWithTheWayOut) {
    // Binary mode keeps the line ends and every byte as shipped, which matters since the bytes
    // themselves are what encoding detection looks at.
    std::ifstream In(KIVREL_SHIPPED_TABLE, std::ios::binary);
    const std::string Table((std::istreambuf_iterator<char>(In)), {});
    const std::string Utf8 = check::Cp932ToUtf8(Table);
    std::string Utf16;  // little-endian, with its mark, as Notepad saves "Unicode"
    Utf16 += "\xFF\xFE";
    // The expected reason, shared by the text, JSON and sheet checks below; only the name of the
    // encoding varies.
    const auto Way = [](const std::string& Encoding) {
        return "The file is " + Encoding +
               ", not Shift-JIS (code page 932), the only encoding of a key table.\n"
               "Save it as Shift-JIS, or build it from a source with kivrel-check --build.";
    };
    // Appending a zero byte turns a character into UTF-16 little-endian only for ASCII, so this
    // case uses a plain ASCII table instead of the shipped one. The braces build a two-character
    // string; a "C\0" style literal would lose the zero.
    for (const char C : std::string("<root0></root0>")) Utf16 += std::string{C, '\0'};
    const struct {
        const char* Name;
        std::string Bytes, Encoding;
    } Cases[] = {{"u8.ini", Utf8, "UTF-8"},
                 {"bom.ini", "\xEF\xBB\xBF" + Utf8, "UTF-8 with a byte order mark"},
                 {"u16.ini", Utf16, "UTF-16 (little-endian)"}};
    for (const auto& C : Cases) {
        const std::string Path = Write(C.Name, C.Bytes);
        const TRun R = Run(Path);
        EXPECT_EQ(R.Code, 1) << C.Name << R.Out;
        EXPECT_EQ(R.Err, Path + ": not a key table\n" + Way(C.Encoding) + "\n");
        const auto J = nlohmann::json::parse(Run(Path, true).Out)["error"];
        EXPECT_EQ(J["kind"], "encoding");
        EXPECT_EQ(J["reason"], Way(C.Encoding));
        std::ostringstream Out, Err;
        EXPECT_EQ(check::RunSheet(Path + ".svg", Path, TBuiltinLayout::US101, Err), 1);
        EXPECT_EQ(Err.str(), Path + ": not a key table\n" + Way(C.Encoding) + "\n");
    }
    // The control case: the same table in its own encoding passes, so the refusals above come from
    // the encoding and not from the content.
    EXPECT_EQ(Run(Write("t.ini", Table)).Code, 0);
}

// Every key table the tests hold that builds a slot stays a table:
// encoding detection never refuses a table that works.
TEST(CheckEncoding, NoWorkingTableOfTheTestsIsRefused) {
    TBuiltinKeyboard Keyboard(TBuiltinLayout::JP106);
    TKeyboardScope Scope(Keyboard);
    size_t Tables = 0, Refused = 0;
    std::vector<fs::path> Files = {KIVREL_SHIPPED_TABLE, KIVREL_WORKED_EXAMPLE};
    for (const char* Corpus : {"loader", "scanner"})
        for (const auto& E : fs::directory_iterator(fs::path(KIVREL_FUZZ_CORPUS) / Corpus))
            Files.push_back(E.path());
    // Guards against a corpus folder that is nearly empty, with which the loop below would pass
    // without testing much.
    ASSERT_GT(Files.size(), 800u);
    for (const fs::path& File : Files) {
        std::ifstream In(File, std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
        // Stays false when loading throws. Otherwise one slot with a caption, a keystroke or a
        // link away from its own root is enough; a table that loads but builds only blank slots
        // does not count as working.
        bool Works = false;
        try {
            const TKeyToString Table(check::LoadKeyTableFile(File.string()));
            for (const auto& N : Table.Nodes())
                for (int I = 0; I < 8; ++I)
                    Works = Works || !N->Identifiers[I].empty() || !N->Keys[I].empty() ||
                            N->Links[I] != N->Root;
        } catch (const Exception&) {
        }
        Tables += Works;
        // An empty name means that no foreign encoding was detected. Only refused files go on to
        // the check that they did not work anyway.
        if (ForeignEncoding(Bytes).empty()) continue;
        ++Refused;
        EXPECT_FALSE(Works) << File << " works but is refused as " << ForeignEncoding(Bytes);
    }
    // Without enough working tables, the expectation in the loop would hold trivially.
    EXPECT_GT(Tables, 50u);
    // Goes into the test report for information; no expectation depends on the number of refused
    // files.
    RecordProperty("refused", static_cast<int>(Refused));
}

// The half-width ｱ is the single byte 0xB1 in Shift-JIS. US101 has no key that types it, so the
// table fails; on JP106 it is the key with code 0x33, the digit 3, pressed in kana mode.
TEST_F(Checker, OneByteSpecsFollowTheChosenLayout) {
    const std::string Path =
        Write("k.ini", Sj("<root0><入力><入力0><send_key><key_1>ｱ</key_1></send_key></入力0></入力></root0>"));
    EXPECT_EQ(Run(Path).Code, 1);
    const TRun Jp = Run(Path, true, TBuiltinLayout::JP106);
    EXPECT_EQ(Jp.Code, 0) << Jp.Out;
    const auto J = nlohmann::json::parse(Jp.Out);
    EXPECT_EQ(J["nodes"][0]["slots"][0]["keys"][0]["kana"], true);
    EXPECT_EQ(J["nodes"][0]["slots"][0]["keys"][0]["vk"], 0x33);
}

TEST_F(Checker, FilesThatGiveNoText) {
    // The length 16 is one NUL plus the 15 characters of the table. Without it the string would
    // end at the NUL and merely repeat the empty case. A leading NUL ends the text at once, so
    // both files count as empty.
    for (const std::string& Bytes : {std::string(), std::string("\0<root0></root0>", 16)}) {
        const std::string Path = Write("e.ini", Bytes);
        const TRun R = Run(Path);
        EXPECT_EQ(R.Code, 1);
        // The path appears twice: once as the tool's prefix and once inside the message itself.
        EXPECT_EQ(R.Err, Path + ": " + Path + "が存在しません\n");
        const auto J = nlohmann::json::parse(Run(Path, true).Out)["error"];
        EXPECT_EQ(J["kind"], "empty");
    }
    // A lone line break is a text: CR LF, which has no root.
    EXPECT_EQ(nlohmann::json::parse(Run(Write("n.ini", "\n"), true).Out)["error"]["kind"], "range");
}

TEST_F(Checker, LfOnlyFilesReadAsCrLf) {
    // A caption over three lines keeps CR LF line ends whatever the file had.
    const std::string Path = Write("lf.ini", Sj("<root0><入力><入力0><識別子>\nx\n</識別子></入力0></入力></root0>\n"));
    const auto J = nlohmann::json::parse(Run(Path, true).Out);
    EXPECT_EQ(J["nodes"][0]["slots"][0]["caption"], "\r\nx\r\n");
}

TEST_F(Checker, AFileThatCannotBeOpened) {
    const std::string Path = (Dir / "missing.ini").string();
    const TRun R = Run(Path);
    EXPECT_EQ(R.Code, 2);
    // The program's message as its window shows it, the file named once,
    // and why in the tool's words.
    EXPECT_EQ(R.Err, "ファイル " + Path + " は開けません. (the file does not exist)\n");
    const TRun J = Run(Path, true);
    EXPECT_EQ(J.Code, 2);
    EXPECT_EQ(nlohmann::json::parse(J.Out)["error"]["kind"], "open");
    EXPECT_EQ(nlohmann::json::parse(J.Out)["error"]["reason"], "the file does not exist");
}

// A source given where a table goes: said so, with the command that
// builds it, not "no <root0>".
TEST_F(Checker, ATableSourceIsToldToBeBuilt) {
    const std::string Source = "roots:\n  - name: a\n    menu: {}\n";
    // The .txt name shows that a source is recognised by its content and not by its extension.
    for (const std::string Name : {"menus.yaml", "menus.yml", "menus.txt"}) {
        const std::string Path = Write(Name, Source);
        const TRun R = Run(Path);
        EXPECT_EQ(R.Code, 1) << Name;
        EXPECT_EQ(R.Err, Path + ": this is a table source, not a key table\n"
                                "Build the key table from it: kivrel-check --build KeyTable2.ini " +
                             Path + "\n");
        EXPECT_EQ(nlohmann::json::parse(Run(Path, true).Out)["error"]["kind"], "source");
    }
    // A table stays a table, whatever its name.
    const TRun T = Run(Write("t.yaml", Sj("<root0></root0>")));
    EXPECT_EQ(T.Code, 0) << T.Err;
}

// Key codes outside 0..255 load, as the program loads them, but no key
// has them: a warning with the place of each and the fix; --strict makes
// warnings fail.
TEST_F(Checker, KeyCodesNoKeyHasAreWarnedOfWithTheirPlace) {
    // The columns can be traced by character: 54 characters stand before <key_2> on the first
    // line, giving 1:55, and 15 before <key_1> on the second, giving 2:16. The code 255 is the
    // upper limit and raises no warning.
    const std::string Path = Write("k.ini", Sj("<root0><入力><入力0><識別子>a</識別子><send_key><key_1>a</key_1>"
                                               "<key_2>300</key_2></send_key></入力0>\r\n"
                                               "<入力1><send_key><key_1>-05S</key_1><key_2>255</key_2>"
                                               "</send_key></入力1></入力></root0>"));
    const std::string Then = " is outside 0-255 and no key has it; committing the slot types the keys before "
                             "it, then stops with 範囲チェックエラー (write a code from 000 to 255)\n";
    const TRun R = Run(Path);
    // Warnings leave the exit code at 0 and go to Err, while the usual summary still goes to Out.
    EXPECT_EQ(R.Code, 0);
    EXPECT_EQ(R.Out, Path + ": 1 roots, 1 nodes, 2 slots with keystrokes\n");
    EXPECT_EQ(R.Err, Path + ":1:55: warning: <key_2>300</key_2>: key code 300" + Then + Path +
                         ":2:16: warning: <key_1>-05S</key_1>: key code -5" + Then);
    std::ostringstream Out, Err;
    // The last argument turns on strict mode: the warnings are the same text, but the exit code
    // becomes 1.
    EXPECT_EQ(check::RunCheck(Path, TBuiltinLayout::US101, false, Out, Err, true), 1);
    EXPECT_EQ(Err.str(), R.Err);
    // Codes in range, and elements the loader never reads, raise nothing.
    const TRun Fine = Run(Write("f.ini", Sj("<root0><入力><入力0><send_key><key_1>255</key_1></send_key>"
                                            "</入力0></入力></root0><key_1>300</key_1>")));
    EXPECT_EQ(Fine.Code, 0);
    EXPECT_EQ(Fine.Err, "");
}

TEST_F(Checker, AFolderGivenToEveryModeCannotBeOpened) {
    // Read as a stream, a folder gave an empty file: "が存在しません", "no
    // roots", or a cost of 0 characters that exited 0.
    const std::string Folder = (Dir / "folder").string();
    fs::create_directory(Folder);
    const std::string Table = Write("t.ini", "<root0></root0>");
    const std::string Text = Write("t.txt", "a");
    const auto L = TBuiltinLayout::US101;
    // Shared by all the calls below and not inspected; those checks look at exit codes alone.
    std::ostringstream O, E;
    EXPECT_EQ(Run(Folder).Code, 2);
    EXPECT_EQ(Run(Folder).Err, "ファイル " + Folder + " は開けません. (it is a folder, not a file)\n");
    EXPECT_EQ(nlohmann::json::parse(Run(Folder, true).Out)["error"]["kind"], "open");
    EXPECT_EQ(check::RunCostReport(Folder, Table, L, O, E), 2);
    EXPECT_EQ(check::RunCostReport(Text, Folder, L, O, E), 2);
    EXPECT_EQ(check::RunSheet(Path("s.svg"), Folder, L, E), 2);
    EXPECT_EQ(check::RunBuild(Path("b.ini"), Folder, L, O, E), 2);
    EXPECT_EQ(check::RunSource(Path("s.yaml"), Folder, L, O, E), 2);
    // And a folder to write to.
    EXPECT_EQ(check::RunSheet(Folder, Table, L, E), 2);
    EXPECT_EQ(check::RunBuild(Folder, Write("s.yaml", "roots:\n- name: a\n"), L, O, E), 2);
    EXPECT_EQ(check::RunSource(Folder, Table, L, O, E), 2);
    // The failed writes must not have replaced or removed the folder.
    EXPECT_TRUE(fs::is_directory(Folder));
}

TEST_F(Checker, ReadsStopAtTheFirstNulOrTheBound) {
    const std::string P = Write("n.ini", std::string("ab\0cd", 5));
    // Reading to the first NUL keeps that NUL in the result, so three bytes come back, not two.
    EXPECT_EQ(ReadRegularFile(P, TReadEnd::FirstNul, 100).Bytes, std::string("ab\0", 3));
    EXPECT_EQ(ReadRegularFile(P, TReadEnd::FileEnd, 100).Bytes, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadRegularFile(P, TReadEnd::FileEnd, 5).Error, 0);
    // The bound is inclusive: a five-byte file passes with 5 and fails with 4, as an error and not
    // as a shortened text.
    EXPECT_EQ(ReadRegularFile(P, TReadEnd::FileEnd, 4).Error, EFBIG);
    // The bound applies to what is read, not to the size of the file: the NUL is the third byte,
    // so 3 is enough here.
    EXPECT_EQ(ReadRegularFile(P, TReadEnd::FirstNul, 3).Error, 0);
    EXPECT_EQ(ReadRegularFile(Dir.string(), TReadEnd::FileEnd, 100).Error, EISDIR);
    EXPECT_EQ(ReadRegularFile(Path("missing"), TReadEnd::FileEnd, 100).Error, ENOENT);
}

TEST(CheckIo, WhatIsPrintedHasNoControlCharactersButLineFeeds) {
    std::stringbuf Screen;
    check::TTerminalText Safe(&Screen);
    std::ostream Out(&Safe);
    // The explicit length carries the text past its embedded NUL. C2 85 is U+0085, a control
    // character in UTF-8, so both its bytes are escaped, while C2 A0 and C3 A9 begin alike or
    // similarly and pass unchanged. The lone C2 at the end could still start such a control; after
    // the flush it stands in the output as it is.
    Out << std::string("a\x1B[31m\0\r\t\x7F\xC2\x85|\xC2\xA0|\xC3\xA9\n", 19) << "\xC2" << std::flush;
    EXPECT_EQ(Screen.str(), "a\\x1B[31m\\x00\\x0D\\x09\\x7F\\xC2\\x85|\xC2\xA0|\xC3\xA9\n\xC2");
}

TEST(CheckIo, ConvertsAndPlaces) {
    EXPECT_EQ(check::Cp932ToUtf8(Sj("入力ｱ\\")), "入力ｱ\\");
    // Bytes that are no character become U+FFFD; the rest survives.
    EXPECT_EQ(check::Cp932ToUtf8("a\x81 b\xFF" "c"), "a\xEF\xBF\xBD b\xEF\xBF\xBD" "c");
    EXPECT_EQ(check::Utf8ToCp932("入力"), Sj("入力"));
    const std::string T = Sj("ab\r\nあい<x>");
    const auto P = check::PlaceOf(T, T.find('<'));
    EXPECT_EQ(P.Line, 2u);
    EXPECT_EQ(P.Column, 3u);
}

}  // namespace
