// kivrel-check --build and --source: what a source builds, every fault of a
// source with its place, and the way from a table to its source and back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestText.h"
#include "tests/reliability/TextGenerator.h"
#include "tools/kivrel-check/Build.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/TableSource.h"

using namespace kivrel;
using kivrel::test::Sj;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Runs RunBuild, RunSource and RunCheck inside the test process on files in a scratch folder and
// catches their exit codes and both output streams. Tables are mostly judged by the --json tree
// that RunCheck gives, either shortened by Compact to one line a node or compared whole between
// two tables. Three parameterised suites on this fixture feed YAML texts to the build and expect a
// tree, a fault at a place, or a warning. The other tests cover limits, failed writes and round
// trips between table and source, with shipped, generated and hand-written tables.
class Source : public test::TScratchFolder {
protected:
    Source() : TScratchFolder("kivrel-source") {}
    static std::string Read(const std::string& P) {
        // Binary mode keeps CR LF and the code page 932 bytes as they stand in the file. A file
        // that does not open reads as an empty string, not as an error, so check the run's exit
        // code before comparing contents.
        std::ifstream In(P, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

    // The tests expect code 0 when the output was written, 1 when the input itself is refused, and
    // 2 when a file cannot be read or written.
    struct TRun {
        int Code;
        std::string Out, Err;
    };
    // Leaves RunBuild's last argument, the strict one, at its default. SourceWarnings calls
    // RunBuild directly where it needs it.
    TRun Build(const std::string& Out, const std::string& Src, TBuiltinLayout L = TBuiltinLayout::US101) {
        std::ostringstream O, E;
        const int Code = check::RunBuild(Out, Src, L, O, E);
        return {Code, O.str(), E.str()};
    }
    // Called this way, RunSource replaces an output that exists already, and the loops below rely
    // on it by writing to one name again and again. That --source keeps an existing file is tested
    // through the command line.
    TRun SourceOf(const std::string& Out, const std::string& Table, TBuiltinLayout L = TBuiltinLayout::US101) {
        std::ostringstream O, E;
        const int Code = check::RunSource(Out, Table, L, O, E);
        return {Code, O.str(), E.str()};
    }
    // The --json tree of the table at P.
    static std::string JsonOf(const std::string& P, TBuiltinLayout L = TBuiltinLayout::US101) {
        std::ostringstream O, E;
        const int Code = check::RunCheck(P, L, true, O, E);
        // An ASSERT cannot stand here, as it returns without a value and this method returns a
        // string. A table that does not load is recorded as a failure, and the caller still gets
        // whatever was printed.
        EXPECT_EQ(Code, 0) << P << ": " << O.str() << E.str();
        return O.str();
    }
};

// The --json tree without its default slots, one line a node:
// "ID<ROOT: DIR CAPTION [KEYS] >NEXT; …", keys as code and modifier letters.
std::string Compact(const std::string& Json) {
    // Text that is no JSON makes parse throw, which gtest reports as a failure of the running
    // test.
    const json T = json::parse(Json);
    std::string S;
    for (const json& N : T["nodes"]) {
        S += std::to_string(N["id"].get<int>()) + "<" + std::to_string(N["root"].get<int>()) + ":";
        // Slots are numbered clockwise from up as 0: right is 2, down 4, left 6 and up-left 7. The
        // tree is const, so a missing slot or field is not created by looking it up; the JSON has
        // to hold all eight.
        for (size_t D = 0; D < 8; ++D) {
            const json& Slot = N["slots"][D];
            // A slot with no caption and no keys that leads back to its own root looks just like
            // one never given. So up: {go: かな} inside the root かな leaves no trace in the expected
            // tree.
            if (Slot["caption"] == "" && Slot["keys"].empty() && Slot["next"] == N["root"]) continue;
            S += " " + std::to_string(D) + " " + Slot["caption"].get<std::string>() + " [";
            for (const json& K : Slot["keys"]) {
                // The last character is '[' only before the first key, so a blank goes between
                // keys and not ahead of them.
                if (S.back() != '[') S += ' ';
                // The letters come in the fixed order S, C, A, K whatever order the source used:
                // ctrl+alt+delete gives 46CA.
                S += std::to_string(K["vk"].get<int>()) + (K["shift"] ? "S" : "") + (K["ctrl"] ? "C" : "") +
                     (K["alt"] ? "A" : "") + (K["kana"] ? "K" : "");
            }
            S += "] >" + std::to_string(Slot["next"].get<int>()) + ";";
        }
        S += "\n";
    }
    return S;
}

struct TBuildCase {
    const char* Why;
    std::string Yaml;
    std::string Tree;  // Compact of the built table's --json
    // Used for the build and for reading the table back, since the key code of a character depends
    // on it. It stands last so that a case for the us layout can leave it off.
    TBuiltinLayout Layout = TBuiltinLayout::US101;
};

class SourceBuilds : public Source, public ::testing::WithParamInterface<TBuildCase> {};

TEST_P(SourceBuilds, TheTreeItSays) {
    const TBuildCase& C = GetParam();
    const TRun R = Build(Path("t.ini"), Write("t.yaml", C.Yaml), C.Layout);
    ASSERT_EQ(R.Code, 0) << C.Why << ": " << R.Err;
    // Reading the built file back also covers its encoding: captions written in any other code
    // page would not come out as the same text.
    EXPECT_EQ(Compact(JsonOf(Path("t.ini"), C.Layout)), C.Tree) << C.Why;
    // Code page 932 with CR LF throughout.
    const std::string Bytes = Read(Path("t.ini"));
    // Looks at each LF and wants a CR right before it, those inside captions of several lines
    // included. I > 0 keeps the look back inside the string when the first byte is an LF.
    for (size_t I = 0; I < Bytes.size(); ++I)
        if (Bytes[I] == '\n') {
            ASSERT_TRUE(I > 0 && Bytes[I - 1] == '\r') << C.Why;
        }
}

// Roots take the first node numbers, then menus follow depth first. In the case with menus inside
// menus, a and b are 0 and 1, the menu under up is 2, its down 3, its left 4, and only then comes
// right with 5. Text becomes one key a character: "9(" on the us layout is 57 and then 57S, the
// same key with Shift. On jp106 "(" is 56S instead, which is why the last case names its layout.
INSTANTIATE_TEST_SUITE_P(
    Build, SourceBuilds,
    ::testing::Values(
        TBuildCase{"one empty root", "roots:\n  - name: a\n", "0<0:\n"},
        TBuildCase{"directions by name and number, text as characters",
                   "roots:\n- name: a\n  menu:\n    up: {caption: か, text: ka}\n    3: {caption: x, text: \"9(\"}\n"
                   "    up-left: {caption: '<>'}\n",
                   "0<0: 0 か [75 65] >0; 3 x [57 57S] >0; 7 <> [] >0;\n"},
        TBuildCase{"named keys, modifiers and raw codes",
                   "roots:\n- name: a\n  menu:\n"
                   "    up: {keys: Enter}\n"
                   "    right: {keys: [Shift+A, ctrl+alt+delete, Kanji, F5, Space]}\n"
                   "    down: {keys: [vk:255, vk:7, Kana+vk:65, Shift+vk:0, vk:0]}\n"
                   "    left: {keys: ['<', '>', '+', ' ', 'A']}\n",
                   "0<0: 0  [13] >0; 2  [65S 46CA 25 116 32] >0; 4  [255 7 65K 0S 0] >0;"
                   " 6  [188S 190S 187S 32 65S] >0;\n"},
        TBuildCase{"links by name, to a later root and to its own",
                   "roots:\n- name: かな\n  menu:\n    left: {caption: 英字, go: 英字}\n    up: {go: かな}\n"
                   "- name: 英字\n  menu:\n    right: {caption: かな, text: a, go: かな}\n",
                   "0<0: 6 英字 [] >1;\n1<1: 2 かな [65] >0;\n"},
        TBuildCase{"menus inside menus, empty ones too, in the order they are built",
                   "roots:\n- name: a\n  menu:\n    up:\n      caption: m\n      keys: Tab\n      menu:\n"
                   "        down:\n          caption: n\n          menu:\n            up: {caption: x, go: b}\n"
                   "        left: {caption: e, menu: {}}\n    right: {caption: z, menu: }\n"
                   "- name: b\n  menu: {}\n",
                   "0<0: 0 m [9] >2; 2 z [] >5;\n1<1:\n2<0: 4 n [] >3; 6 e [] >4;\n3<0: 0 x [] >1;\n4<0:\n"
                   "5<0:\n"},
        TBuildCase{"captions over lines, with brackets and paired tags",
                   "roots:\n- name: a\n  menu:\n    up: {caption: \"a\\nb\\r\\nc\"}\n"
                   "    right: {caption: \"<識別子>x</識別子> < > <link>\"}\n    down: {caption: \"yes\"}\n",
                   "0<0: 0 a\r\nb\r\nc [] >0; 2 <識別子>x</識別子> < > <link> [] >0; 4 yes [] >0;\n"},
        TBuildCase{"captions opening the elements they stand in without closing them",
                   "roots:\n- name: a\n  menu:\n    up: {caption: \"a<入力0>\", text: a}\n"
                   "    right: {caption: \"<入力><root0><入力><入力2>\", menu: {up: {caption: \"<入力2><入力0>\"}}}\n",
                   "0<0: 0 a<入力0> [65] >0; 2 <入力><root0><入力><入力2> [] >1;\n1<0: 0 <入力2><入力0> [] >0;\n"},
        TBuildCase{"lines ended by CR alone, as a table's may be",
                   "roots:\r- name: a\r  menu:\r    up: {caption: x, text: a}\r    down: {caption: \"y\r  z\"}\r",
                   "0<0: 0 x [65] >0; 4 y z [] >0;\n"},
        TBuildCase{"characters follow the layout", "roots:\n- name: a\n  menu:\n    up: {text: \"(ｱ\"}\n",
                   "0<0: 0  [56S 51K] >0;\n", TBuiltinLayout::JP106}));

struct TFault {
    const char* Why;
    std::string Yaml;
    std::string Where;    // "LINE:COLUMN"
    // Only the start is compared, so a case can leave off the tail of a long message, such as the
    // list of known directions.
    std::string Message;  // the start of it
};

class SourceFaults : public Source, public ::testing::WithParamInterface<TFault> {};

TEST_P(SourceFaults, NameTheirPlace) {
    const TFault& C = GetParam();
    const std::string Src = Write("f.yaml", C.Yaml);
    const TRun R = Build(Path("f.ini"), Src);
    EXPECT_EQ(R.Code, 1) << C.Why;
    // The path comes out just as it was passed in, followed by line, column and message, each
    // parted by a colon.
    const std::string Want = Src + ":" + C.Where + ": " + C.Message;
    // Compares the beginning of Err instead of searching it, so the expected fault must be the
    // first thing reported.
    EXPECT_EQ(R.Err.substr(0, Want.size()), Want) << C.Why;
    // A refused source must not leave even an empty table behind.
    EXPECT_FALSE(fs::exists(Path("f.ini"))) << C.Why;
}

const std::string Head = "roots:\n- name: a\n  menu:\n";

// A wrong value is named where the value stands, an unknown or repeated field where the field
// stands. In up: {go: b} the b is at column 14; an empty go: has no value to point at and is named
// at column 10. Of two fields that exclude each other the second is named: keys at column 19 in
// {text: a, keys: b}. Control characters taken from the source appear in the message as \x1B and
// the like, so a terminal does not act on them.
INSTANTIATE_TEST_SUITE_P(
    Build, SourceFaults,
    ::testing::Values(
        TFault{"not UTF-8", "roots:\n- name: \x82\xa0\n", "2:9", "not UTF-8"},
        // The YAML reader's place past the end of the text comes back to its end.
        TFault{"YAML syntax", "roots:\n- name: [a\n- x\n", "3:4", "end of sequence flow not found"},
        // Its words where the cause is plain: what to do, at the cause.
        TFault{"a tab that indents", Head + "\tup: {caption: a, text: a}\n", "4:1",
               "line 4 is indented with a tab: indent with spaces, YAML takes no tabs there (the YAML reader: "
               "end of sequence not found)"},
        TFault{"a tab among the spaces", Head + "    up:\n  \t  caption: x\n", "5:3",
               "line 5 is indented with a tab: indent with spaces"},
        TFault{"a '#' in a plain caption", Head + "    up: {caption: #, text: \"#\"}\n", "4:19",
               "a '#' after a space starts a comment, which cuts the { } short: put the caption in quotes, "
               "as in caption: \"#\" (the YAML reader: end of map flow not found)"},
        TFault{"a ': ' in a plain caption", Head + "    up: {caption: 12: 30, text: x}\n", "4:21",
               "a ': ' in the caption reads as a new field: put the caption in quotes"},
        TFault{"a '{' in a plain caption", Head + "    up: {caption: {, text: x}\n", "4:19",
               "a '{' in the caption reads as YAML's own: put the caption in quotes, as in caption: \"{\""},
        TFault{"a '[' in a plain text", Head + "    up: {caption: x, text: [}\n", "4:28",
               "a '[' in the value of text: reads as YAML's own: put the value of text: in quotes"},
        TFault{"a missing comma", Head + "    up: {caption: a text: x}\n", "4:21",
               "a ',' is missing before text: (the fields in { } are parted by commas)"},
        TFault{"a { not closed", Head + "    up: {caption: a, text: x\n    down: {caption: b}\n", "4:9",
               "the { that opens here is not closed on its line: end the slot with }"},
        TFault{"a quote not closed", Head + "    up: {caption: \"a, text: x}\n", "4:19",
               "the quote \" that opens here is not closed: end the value with \""},
        TFault{"a slot on one line without braces", Head + "    up: caption: x\n", "4:9",
               "two ': ' on one line: a slot on one line goes in braces, as in up: {caption: x}"},
        TFault{"an empty source", "# nothing\n", "1:1", "no roots"},
        TFault{"a mapping without roots", "{}\n", "1:1", "no roots: (a list of at least one root)"},
        TFault{"an empty list of roots", "roots: []\n", "1:8", "roots: holds a list of at least one root"},
        TFault{"two documents", "roots:\n- name: a\n---\nroots:\n- name: b\n", "4:1", "a second YAML document"},
        // The YAML reader stays on a stray ',' and starts document after
        // document there: two are read at most.
        TFault{"a lone comma", ",", "1:1", "a ',' outside [ ] or { }"},
        TFault{"a comma after a comment", "# c\n, x", "2:1", "a ',' outside [ ] or { }"},
        TFault{"a comma after an anchor", "&a ,", "1:4", "a ',' outside [ ] or { }"},
        // Each alias level repeats the one below: refused at the first.
        TFault{"aliases of aliases", Head + "    up: &s {caption: x, menu: {up: &t {caption: y}, down: *t}}\n"
                                            "    down: {menu: {up: *s, down: *s}}\n",
               "4:59", "an alias (*name)"},
        TFault{"an overlong form", "roots:\n- name: \xC1\xBF\n", "2:9", "not UTF-8: an overlong form"},
        TFault{"an overlong form of three bytes", "roots:\n- name: \xE0\x9F\xBF\n", "2:9", "not UTF-8: an overlong form"},
        TFault{"a surrogate", "roots:\n- name: a\xED\xA0\x80\n", "2:10", "not UTF-8: a surrogate"},
        TFault{"above U+10FFFF", "roots:\n- name: \xF4\x90\x80\x80\n", "2:9", "not UTF-8: a value above U+10FFFF"},
        TFault{"a character cut short", "roots:\n- name: \xE3\x81", "2:9", "not UTF-8: a character cut short"},
        TFault{"no roots field", "root:\n- name: a\n", "1:1", "unknown field 'root' (roots)"},
        TFault{"roots not a list", "roots: a\n", "1:8", "roots: holds a list"},
        TFault{"a root not a mapping", "roots:\n- a\n", "2:3", "a root is a mapping"},
        TFault{"a root without name", "roots:\n- menu: {}\n", "2:3", "a root without name:"},
        TFault{"two roots of one name", "roots:\n- name: a\n- name: a\n", "3:9", "a second root named 'a'"},
        TFault{"a bracket in a root's name", "roots:\n- name: a<b>\n", "2:9", "a root's name holds no <"},
        TFault{"a field twice", "roots:\n- name: a\n  name: b\n", "3:3", "'name' given twice"},
        TFault{"an unknown slot field", Head + "    up: {caption: a, keystrokes: b}\n", "4:22",
               "unknown field 'keystrokes' (caption, text, keys, go, menu)"},
        TFault{"an unknown direction", Head + "    upward: {}\n", "4:5", "unknown direction 'upward'"},
        TFault{"control characters in a message", Head + "    \"\\e[2J\\0\\r\\x7F\": {}\n", "4:5",
               "unknown direction '\\x1B[2J\\x00\\x0D\\x7F' (up, up-right"},
        TFault{"a direction by name and number", Head + "    up: {}\n    0: {}\n", "5:5",
               "the direction up given twice"},
        TFault{"a slot not a mapping", Head + "    up: a\n", "4:9", "a slot is a mapping"},
        TFault{"a menu not a mapping", Head + "    up: {menu: [a]}\n", "4:16", "menu: holds a mapping"},
        TFault{"a caption not text", Head + "    up: {caption: [a]}\n", "4:19", "caption: holds text"},
        TFault{"a caption code page 932 lacks", Head + "    up: {caption: café}\n", "4:22",
               "code page 932 has no 'é' (U+00E9)"},
        TFault{"a caption with a lone closing tag", Head + "    up: {caption: \"a</入力>\"}\n", "4:19",
               "the caption holds a tag </入力> without its opening"},
        TFault{"a caption with a lone closing tag of its slot", Head + "    up: {caption: \"</入力0>\"}\n", "4:19",
               "the caption holds a tag </入力0> without its opening"},
        TFault{"a caption with a lone caption tag", Head + "    up: {caption: \"<識別子>\"}\n", "4:19",
               "the caption holds a tag </識別子> without its opening"},
        TFault{"a kana in text", Head + "    up: {text: kか}\n", "4:17", "'か' takes two bytes"},
        TFault{"a keystroke character code page 932 lacks", Head + "    up: {keys: [é]}\n", "4:17",
               "code page 932 has no 'é' (U+00E9)"},
        TFault{"an unknown key", Head + "    up: {keys: [Enter, Entr]}\n", "4:24", "unknown key 'Entr'"},
        TFault{"characters as one key", Head + "    up: {keys: ka}\n", "4:16",
               "unknown key 'ka' (for characters one by one write text: ka)"},
        TFault{"an unknown modifier", Head + "    up: {keys: Hyper+A}\n", "4:16", "unknown modifier 'Hyper'"},
        TFault{"a raw code without a number", Head + "    up: {keys: vk:x1}\n", "4:16", "no number in 'vk:x1'"},
        TFault{"a raw code too long for the table", Head + "    up: {keys: vk:1000}\n", "4:16",
               "the code in 'vk:1000' lies outside -99 to 999"},
        TFault{"a key code no key has", Head + "    up: {caption: a, keys: [a, Shift+vk:300]}\n", "4:32",
               "the key code 300 in Shift+vk:300 at a up is outside 0-255 and no key has it: committing the "
               "slot would type the keys before it and then fail (write vk:0 to vk:255)"},
        TFault{"a negative key code", Head + "    up: {caption: a, keys: vk:-5}\n", "4:28",
               "the key code -5 in vk:-5 at a up is outside 0-255"},
        TFault{"modifiers joined with -", Head + "    up: {caption: c, keys: Ctrl-C}\n", "4:28",
               "unknown key 'Ctrl-C': join modifiers with +, as in 'Ctrl+C'"},
        TFault{"modifiers joined with - after a +", Head + "    up: {caption: c, keys: Alt+Shift-Tab}\n", "4:28",
               "unknown key 'Shift-Tab': join modifiers with +, as in 'Alt+Shift+Tab'"},
        TFault{"an empty keystroke", Head + "    up: {keys: ['']}\n", "4:17", "an empty keystroke"},
        TFault{"a line break as a keystroke", Head + "    up: {keys: [\"\\n\"]}\n", "4:17",
               "a line break or NUL cannot be a keystroke character"},
        TFault{"a character the layout does not type", Head + "    up: {text: \"aｱ\"}\n", "4:18",
               "no key of the us layout types 'ｱ'"},
        TFault{"text and keys in one slot", Head + "    up: {text: a, keys: b}\n", "4:19",
               "text: and keys: in one slot"},
        TFault{"go to an unknown root", Head + "    up: {go: b}\n", "4:14", "no root named 'b'"},
        TFault{"go and a menu", Head + "    up: {menu: {}, go: a}\n", "4:20", "go: in a slot with a menu"},
        TFault{"an empty go", Head + "    up: {go: }\n", "4:10", "go: names a root"}));

// Likely mistakes build, with a warning at their place that says what to
// do; --strict builds nothing then.
struct TWarning {
    const char* Why;
    std::string Yaml;
    std::string Where;    // "LINE:COLUMN"
    // Compared to its last character together with the line end, so a case must raise this one
    // warning and no other.
    std::string Message;  // whole
};

class SourceWarnings : public Source, public ::testing::WithParamInterface<TWarning> {};

TEST_P(SourceWarnings, NameTheirPlaceAndTheFix) {
    const TWarning& C = GetParam();
    const std::string Src = Write("w.yaml", C.Yaml);
    const TRun R = Build(Path("w.ini"), Src);
    EXPECT_EQ(R.Code, 0) << C.Why << ": " << R.Err;
    // Err has to equal the one line exactly; a second warning, or any other output there, fails
    // the case.
    EXPECT_EQ(R.Err, Src + ":" + C.Where + ": warning: " + C.Message + "\n") << C.Why;
    EXPECT_TRUE(fs::exists(Path("w.ini")));
    // The first build wrote this file. Unless it is removed, the last check could not tell whether
    // the strict run had written one.
    fs::remove(Path("w.ini"));
    std::ostringstream O, E;
    // Build has no parameter for strict, hence the direct call. The same source that gave 0 above
    // now gives 1.
    EXPECT_EQ(check::RunBuild(Path("w.ini"), Src, TBuiltinLayout::US101, O, E, true), 1) << C.Why;
    // The strict run prints the same warning first and then the line with the count, which can be
    // fixed at 1 because each case raises a single warning.
    EXPECT_EQ(E.str(), R.Err + Src + ": not built: --strict and 1 warning\n");
    EXPECT_FALSE(fs::exists(Path("w.ini"))) << C.Why;
}

// Apart from its one mistake each source is complete, with captions where keys are typed, or a
// second warning would break the exact comparison. A missing caption is named at the slot's
// direction, as 5:5 for left, while a doubtful text: or keys: is named at its value: Enter starts
// at column 32. The letters t, a, b are matched to Tab regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Build, SourceWarnings,
    ::testing::Values(
        TWarning{"a slot that types without a caption", Head + "    up: {caption: a, text: a}\n    left: {text: b}\n",
                 "5:5", "the slot at a left types but has no caption, so the window shows nothing there (add caption:)"},
        TWarning{"a sub-menu without a caption", Head + "    down:\n      menu:\n        up: {caption: x, text: x}\n",
                 "4:5", "the sub-menu at a down has no caption, so the window shows nothing where it opens (add caption:)"},
        TWarning{"text: Enter", Head + "    up: {caption: Enter, text: Enter}\n", "4:32",
                 "the slot at a up types the characters E-n-t-e-r: did you mean keys: Enter?"},
        TWarning{"keys of the letters of a key's name", Head + "    up: {caption: tab, keys: [t, a, b]}\n", "4:31",
                 "the slot at a up types the characters t-a-b: did you mean keys: Tab?"},
        TWarning{"a root without a menu", Head + "    up: {caption: b, go: b}\n- name: b\n", "5:3",
                 "the root 'b' has an empty menu: Kivrel shows nothing there and no slot leads on (give it "
                 "slots under menu:)"}));

// A source nested Levels menus deep under its root's menu.
std::string Nested(size_t Levels) {
    std::string Y = "roots:\n- name: a\n  menu:\n", Pad = "    ";
    // Each level adds an up: line and a menu: line two spaces deeper, and the next slots go two
    // deeper again, so the indent grows by four. The root's own menu counts too: Nested(1) holds
    // two menus, Nested(N) holds N + 1.
    for (size_t L = 0; L < Levels; ++L) {
        Y += Pad + "up:\n" + Pad + "  menu:\n";
        Pad += "    ";
    }
    return Y + Pad + "up: {caption: x}\n";
}

TEST_F(Source, NestingHasALimitAndNoCrash) {
    // The deepest source that is still taken: MaxSourceDepth - 1 levels and the root's menu make
    // exactly the limit of 200. The next one has a single menu more and must be refused.
    EXPECT_EQ(Build(Path("d.ini"), Write("d.yaml", Nested(check::MaxSourceDepth - 1))).Code, 0);
    const TRun Deep = Build(Path("e.ini"), Write("e.yaml", Nested(check::MaxSourceDepth)));
    EXPECT_EQ(Deep.Code, 1);
    EXPECT_NE(Deep.Err.find("menus nest deeper than 200 levels"), std::string::npos) << Deep.Err;
    // Deeper than the YAML reader goes: an error, not a stack overflow.
    const TRun Flow = Build(Path("f.ini"), Write("f.yaml", "roots: " + std::string(100000, '[')));
    EXPECT_EQ(Flow.Code, 1);
    EXPECT_EQ(Flow.Err.rfind(Path("f.yaml") + ":1:", 0), 0u) << Flow.Err;

    // A table deeper than a source holds cannot become one.
    std::string T = "<root0>", Close = "</root0>";
    // With <= the loop runs MaxSourceDepth + 1 times, so the table holds 201 nested menus, one
    // above the limit. New closing tags go in front of the earlier ones, as the innermost element
    // has to close first.
    for (size_t L = 0; L <= check::MaxSourceDepth; ++L) {
        T += "<入力><入力0>";
        Close = "</入力0></入力>" + Close;
    }
    const TRun S = SourceOf(Path("g.yaml"), Write("g.ini", Sj(T + Close)));
    EXPECT_EQ(S.Code, 1);
    // A table has no lines worth pointing at here, so the place is the way down from the root: one
    // direction for each menu entered.
    EXPECT_NE(S.Err.find("menus nest deeper than 200 levels at root0 up up"), std::string::npos) << S.Err;
}

TEST_F(Source, FilesThatCannotBeReadOrWritten) {
    // An input that is not there gives 2, unlike a source with a mistake in it, which gives 1.
    EXPECT_EQ(Build(Path("x.ini"), Path("missing.yaml")).Code, 2);
    const std::string Src = Write("s.yaml", "roots:\n- name: a\n");
    EXPECT_EQ(Build(Path("no/such/dir/x.ini"), Src).Code, 2);
    EXPECT_EQ(SourceOf(Path("x.yaml"), Path("missing.ini")).Code, 2);
    const std::string Table = Write("t.ini", "<root0></root0>");
    EXPECT_EQ(SourceOf(Path("no/such/dir/x.yaml"), Table).Code, 2);
    // A failed write says why, naming the folder.
    fs::create_directory(Path("folder"));
    // Three ways for an output path to fail: its folder does not exist, the path is itself a
    // folder, or a part of it that should be a folder is a file. The last one depends on s.yaml,
    // written above as the source, being a plain file.
    const struct {
        std::string Out, Says;
    } Writes[] = {
        {Path("no/such/x.ini"), "x.ini: cannot write: the folder " + Path("no/such") + " does not exist (make it "
                                "first: mkdir -p " + Path("no/such") + "); nothing was written\n"},
        {Path("folder"), Path("folder") + ": cannot write: " + Path("folder") + " is a folder; nothing was written\n"},
        {Path("s.yaml/x.ini"), ": cannot write: a part of " + Path("s.yaml") + " is no folder"},
    };
    // Each path goes to both directions, as --build and --source must report a failed write in the
    // same words. Src and Table are both good, so the output path is the only cause left for code
    // 2.
    for (const auto& W : Writes) {
        const TRun B = Build(W.Out, Src);
        EXPECT_EQ(B.Code, 2) << W.Out;
        EXPECT_NE(B.Err.find(W.Says), std::string::npos) << B.Err;
        const TRun S = SourceOf(W.Out, Table);
        EXPECT_EQ(S.Code, 2) << W.Out;
        EXPECT_NE(S.Err.find(W.Says), std::string::npos) << S.Err;
    }
}

TEST_F(Source, AWriteThatFailsLeavesTheOldFileWhole) {
    // The old table, and a source whose table is far larger than the limit.
    ASSERT_EQ(Build(Path("t.ini"), Write("old.yaml", "roots:\n- name: old\n")).Code, 0);
    // These bytes are the measure twice: after the failed write, and at the end when old.yaml is
    // built again through the link.
    const std::string Old = Read(Path("t.ini"));
    std::string Big = "roots:\n";
    // The captions alone come to 300 times 40, or 12000 bytes, so the table cannot fit into 8192
    // whatever else it holds.
    for (int R = 0; R < 300; ++R) Big += "- name: r" + std::to_string(R) + "\n  menu: {up: {caption: " + std::string(40, 'x') + "}}\n";
    const std::string Src = Write("big.yaml", Big);
    // Under a file size limit of 8 KB (ulimit -f 8), in a child of its own.
    const pid_t Child = fork();
    if (Child == 0) {
        // Sets the soft and the hard limit, and only for the child, so the parent can go on
        // writing large files. The source itself is above the limit too and therefore has to be
        // written before the fork.
        const rlimit Limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &Limit);
        std::ostringstream O, E;
        // _exit ends the child without running destructors or the rest of the test. Otherwise the
        // child would go on as a second copy of the test program in the same scratch folder.
        // RunBuild's code becomes the exit status that the parent reads.
        _exit(check::RunBuild(Path("t.ini"), Src, TBuiltinLayout::US101, O, E));
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // By default a write past the limit raises SIGXFSZ, which ends the process. The build must
    // survive that and report an error, so a death by signal is told apart from a wrong exit code
    // here.
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 2);
    EXPECT_TRUE(Read(Path("t.ini")) == Old) << "the old table changed";
    // Nothing left beside it but the three files.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3);
    // Without the limit the same build replaces it, keeping its mode.
    fs::permissions(Path("t.ini"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(Build(Path("t.ini"), Src).Code, 0);
    // Confirms that this table does cross the limit, so the failure in the child came from the
    // size and not from something else.
    EXPECT_GT(Read(Path("t.ini")).size(), 8192u);
    EXPECT_EQ(fs::status(Path("t.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Through a symbolic link: the file it points at is replaced, the link stays.
    fs::create_symlink(Path("t.ini"), Path("link.ini"));
    // Builds old.yaml this time, so success shows as t.ini going back to the bytes in Old while
    // link.ini is still a link.
    ASSERT_EQ(Build(Path("link.ini"), Path("old.yaml")).Code, 0);
    EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
    EXPECT_TRUE(Read(Path("t.ini")) == Old);
}

TEST_F(Source, ATableThatDoesNotLoadSaysWhere) {
    // The fault stands on the second line, behind two tags. The expected column 10 counts
    // characters: <入力> takes 1 to 4 and <入力1> takes 5 to 9. Counted in code page 932 bytes it
    // would be 14.
    const std::string T = Write("bad.ini", Sj("<root0>\n<入力><入力1><link>rootx</link></入力1></入力></root0>"));
    const TRun R = SourceOf(Path("bad.yaml"), T);
    EXPECT_EQ(R.Code, 1);
    // The message is compared whole, with the loader's own words and then the explanation in
    // English. No source may be written for a table that does not load.
    EXPECT_EQ(R.Err, T + ":2:10: 'x' は整数ではありません (in <link>): "
                     "<link>rootx</link>: \"x\" after the first four bytes is no root number\n");    EXPECT_FALSE(fs::exists(Path("bad.yaml")));
}

TEST_F(Source, ACaptionThatIsNoCodePage932NamesItsBytes) {
    // 0x83 0x3E: a lead byte before ">", no character of code page 932.
    const std::string T = Write("c.ini", Sj("<root0><入力><入力5><識別子>a") + "\x83>" + Sj("</識別子></入力5></入力></root0>"));
    const TRun R = SourceOf(Path("c.yaml"), T);
    EXPECT_EQ(R.Code, 1);
    // The place is given by root and direction, without line and column: <入力5> is down-left,
    // counted clockwise from up as 0. Both bytes are named, since the pair is what has no
    // character.
    EXPECT_EQ(R.Err, T + ": the caption at root0 down-left holds the bytes 83 3E, which are no code page "
                         "932 character\n");
}

TEST_F(Source, TablesThatLoadWithUnpairedTagsOrTwoCodeCharactersComeBack) {
    struct TCase {
        const char* Why;
        std::string Table;
        std::string Note;  // in the --source message, or ""
    } Cases[] = {
        {"an opening tag of its slot in a caption",
         Sj("<root0><入力><入力0><識別子>a<入力0></識別子></入力0></入力0></入力></root0>"), ""},
        {"the NEC and IBM rows", Sj("<root0><入力><入力0><識別子>") + "\x87\x9A\xED\x40" + Sj("</識別子></入力0></入力></root0>"),
         "the caption at root0 up holds 87 9A, '∵', a character code page 932 also has as 81 E6"},
    };
    for (const TCase& C : Cases) {
        // Adds the case's name to each failure inside this round, also to those reported from
        // within JsonOf.
        SCOPED_TRACE(C.Why);
        const std::string T = Write("c.ini", C.Table);
        const TRun S = SourceOf(Path("c.yaml"), T);
        ASSERT_EQ(S.Code, 0) << S.Err;
        // An empty Note is found in any text at position 0, so the first case passes here whatever
        // Err holds; only a case with a Note is really tested by this line.
        EXPECT_EQ(S.Err.find(C.Note) != std::string::npos, true) << S.Err;
        ASSERT_EQ(Build(Path("c2.ini"), Path("c.yaml")).Code, 0);
        // Trees are compared and not bytes, because the second table comes back with other codes
        // for the same characters.
        EXPECT_EQ(JsonOf(Path("c2.ini")), JsonOf(T));
    }
    // The other codes, which the build writes.
    EXPECT_NE(Read(Path("c2.ini")).find("\x81\xE6\xFA\x5C"), std::string::npos);
}

TEST_F(Source, TheShippedTablesAreBuiltFromTheirSources) {
    // The empty name stands for the data folder itself. Build is called without a layout, so the
    // shipped tables have to be what the us layout gives, the same as the command in the message
    // below, which names none.
    for (const std::string Folder : {"", "/en"}) {
        const std::string Shipped = std::string(KIVREL_DATA) + Folder + "/KeyTable2.ini";
        const TRun R = Build(Path("k.ini"), std::string(KIVREL_DATA) + Folder + "/KeyTable2.yaml");
        ASSERT_EQ(R.Code, 0) << R.Err;
        EXPECT_EQ(R.Err, "") << "no warning for a shipped source";
        // Byte for byte: the table is a build of the source and nothing else,
        // so any difference is an edit of one without the other.
        EXPECT_TRUE(Read(Path("k.ini")) == Read(Shipped))
            << "data" << Folder << "/KeyTable2.ini is not built from data" << Folder
            << "/KeyTable2.yaml: run kivrel-check --build data" << Folder << "/KeyTable2.ini data"
            << Folder << "/KeyTable2.yaml";
    }
}

TEST_F(Source, TheShippedTableComesBackFromItsSource) {
    const std::string Shipped = std::string(KIVREL_DATA) + "/KeyTable2.ini";
    // One layout serves the whole round trip. The source is written and built under it, and both
    // trees are read with it, so each layout is tested on its own.
    for (const TBuiltinLayout L : {TBuiltinLayout::US101, TBuiltinLayout::JP106}) {
        const TRun S = SourceOf(Path("s.yaml"), Shipped, L);
        ASSERT_EQ(S.Code, 0) << S.Err;
        const TRun B = Build(Path("s.ini"), Path("s.yaml"), L);
        ASSERT_EQ(B.Code, 0) << B.Err;
        // Checked ahead of the bytes because a difference between trees prints what differs, while
        // the byte comparison only says that there is one.
        EXPECT_EQ(JsonOf(Path("s.ini"), L), JsonOf(Shipped, L));
        // The written table is even the same file.
        EXPECT_TRUE(Read(Path("s.ini")) == Read(Shipped));
    }
    // The roots are named after the captions that lead to them.
    const std::string Yaml = Read(Path("s.yaml"));
    // The line end in the search makes it match whole names: a root called かな2 would not count as
    // かな.
    for (const char* Name : {"かな", "英字", "大文字", "数字記号", "編集"})
        EXPECT_NE(Yaml.find(std::string("- name: ") + Name + "\n"), std::string::npos) << Name;
}

TEST_F(Source, GeneratedTablesThatLoadComeBack) {
    // Back counts full round trips, Refused tables that cannot become a source, NoKey sources that
    // --build turns down, and OnBoth those that were compared on the second layout too. Tables
    // that do not load are in none of them.
    size_t Back = 0, Refused = 0, OnBoth = 0, NoKey = 0;
    // The seeds are fixed, so each run takes the same 1500 in the same order, and the seed in a
    // failure message is enough to repeat that table. Odd seeds use jp106, even ones the us
    // layout.
    for (uint32_t Seed = 0; Seed < 1500; ++Seed) {
        test::TTextGenerator Gen(Seed);
        const TBuiltinLayout L = Seed % 2 ? TBuiltinLayout::JP106 : TBuiltinLayout::US101;
        const std::string T = Write("g.ini", Gen.Table());
        std::ostringstream Out, Err;
        // Out now holds the tree of the generated table, which is compared further down with the
        // tree of the rebuilt one.
        if (check::RunCheck(T, L, true, Out, Err) != 0) continue;  // it does not load
        // Removes the source of the round before, so that the build below can only read one
        // written in this round.
        fs::remove(Path("g.yaml"));
        const TRun S = SourceOf(Path("g.yaml"), T, L);
        if (S.Code != 0) {
            // Only captions with bytes UTF-8 cannot carry stop a table.
            EXPECT_NE(S.Err.find("which are no code page 932 character"), std::string::npos)
                << "seed " << Seed << ": " << S.Err;
            // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Finding it in the
            // check's own tree confirms, apart from the --source message, that the table really
            // holds bytes with no character.
            EXPECT_NE(Out.str().find("\xEF\xBF\xBD"), std::string::npos) << "seed " << Seed;
            ++Refused;
            continue;
        }
        const TRun B = Build(Path("g2.ini"), Path("g.yaml"), L);
        // Has to come before the ASSERT on code 0, since this refusal is expected for some tables.
        // Any other failure of the build still stops the test there.
        if (B.Code == 1 && B.Err.find("is outside 0-255 and no key has it") != std::string::npos) {
            // A key code no key has: the source is written, with a warning,
            // and --build refuses it at its place.
            EXPECT_NE(S.Err.find("warning: the key code "), std::string::npos) << "seed " << Seed;
            ++NoKey;
            continue;
        }
        ASSERT_EQ(B.Code, 0) << "seed " << Seed << ": " << B.Err;
        // Out came from the original table and the other side from table to source to table, both
        // read under the same layout, so the texts must be equal.
        EXPECT_EQ(JsonOf(Path("g2.ini"), L), Out.str()) << "seed " << Seed;
        // The source means the same on the other layout, where the table loads there.
        const TBuiltinLayout Other = L == TBuiltinLayout::JP106 ? TBuiltinLayout::US101 : TBuiltinLayout::JP106;
        std::ostringstream OtherOut, OtherErr;
        // Builds the same g.yaml under the other layout and compares it with what the original
        // table means there. A table may load on one layout only, and then there is nothing to
        // compare.
        if (check::RunCheck(T, Other, true, OtherOut, OtherErr) == 0) {
            const TRun B2 = Build(Path("g3.ini"), Path("g.yaml"), Other);
            ASSERT_EQ(B2.Code, 0) << "seed " << Seed << ": " << B2.Err;
            EXPECT_EQ(JsonOf(Path("g3.ini"), Other), OtherOut.str()) << "seed " << Seed << " on the other layout";
            ++OnBoth;
        }
        ++Back;
    }
    // The generator gives both kinds.
    EXPECT_GT(Back, 100u);
    // Most rounds may leave the loop early through a continue, so without lower bounds the test
    // could pass having compared nothing. A change to the generator that starves one of the four
    // branches shows up here.
    EXPECT_GT(Refused, 0u);
    EXPECT_GT(OnBoth, 50u);
    EXPECT_GT(NoKey, 0u);
}

// A key the table gives by its code stays that code, one given as a
// character stays the character: the source means the same on every
// layout, and builds the same key specifications whichever it is built
// with. (057S typed "(" on us and ")" on jp106; written as "(" by a us
// source it typed "(" on jp106 too.)
TEST_F(Source, KeysComeBackAsTheTableGaveThemOnEitherLayout) {
    // Codes and characters alternate for the same or similar keys, such as 057S beside "(" and 065
    // beside a. A source writer that mixed up the two kinds would give two equal entries for such
    // a pair.
    const std::string Keys = "<key_1>057S</key_1><key_2>(</key_2><key_3>065</key_3><key_4>a</key_4>"
                             "<key_5>065S</key_5><key_6>A</key_6><key_7>186</key_7><key_8>;</key_8>"
                             "<key_9>:</key_9><key_10>187S</key_10><key_11>032</key_11><key_12> </key_12>";
    const std::string T = Write("n.ini", Sj("<root0><入力><入力0><識別子>k</識別子><send_key>") + Keys +
                                             Sj("</send_key></入力0></入力></root0>\r\n"));
    // From is the layout the source is written under, To the one it is built under, so all four
    // pairs are run. The expected keys: line is the same for both values of From.
    for (const TBuiltinLayout From : {TBuiltinLayout::US101, TBuiltinLayout::JP106}) {
        const TRun S = SourceOf(Path("n.yaml"), T, From);
        ASSERT_EQ(S.Code, 0) << S.Err;
        // 057S becomes Shift+9, but 065 becomes vk:65, because a bare a would mean the character.
        // The colon and the blank are in quotes, as YAML would not read them as plain values.
        EXPECT_NE(Read(Path("n.yaml")).find(
                      "keys: [Shift+9, (, vk:65, a, Shift+A, A, vk:186, ;, \":\", Shift+vk:187, Space, \" \"]"),
                  std::string::npos)
            << Read(Path("n.yaml"));
        for (const TBuiltinLayout To : {TBuiltinLayout::US101, TBuiltinLayout::JP106}) {
            ASSERT_EQ(Build(Path("n2.ini"), Path("n.yaml"), To).Code, 0);
            const std::string Built = Read(Path("n2.ini"));
            // Searches for the key specifications as raw bytes, down to the three digits of 065
            // and 032, so an equal meaning written in another way would fail.
            EXPECT_NE(Built.find(Keys), std::string::npos) << Built;
            EXPECT_EQ(JsonOf(Path("n2.ini"), To), JsonOf(T, To));
        }
    }
}

TEST_F(Source, TheWorkedExampleComesBack) {
    // The table is read as jp106 and both the build and the two trees below use the same layout;
    // characters in it would get other key codes under the us one.
    const TRun S = SourceOf(Path("w.yaml"), KIVREL_WORKED_EXAMPLE, TBuiltinLayout::JP106);
    ASSERT_EQ(S.Code, 0) << S.Err;
    ASSERT_EQ(Build(Path("w.ini"), Path("w.yaml"), TBuiltinLayout::JP106).Code, 0);
    EXPECT_EQ(JsonOf(Path("w.ini"), TBuiltinLayout::JP106), JsonOf(KIVREL_WORKED_EXAMPLE, TBuiltinLayout::JP106));
    // Keystrokes read as the layout types them; the raw codes by name.
    const std::string Yaml = Read(Path("w.yaml"));
    // Also fixes the form of the output: a slot without a menu of its own stands in braces on one
    // line, with caption before text, keys and go.
    EXPECT_NE(Yaml.find("{caption: か, text: ka}"), std::string::npos) << Yaml;
    EXPECT_NE(Yaml.find("{caption: 改行, keys: Enter}"), std::string::npos) << Yaml;
    // The search ends right after go: and leaves open the name of the root that the slot leads to.
    EXPECT_NE(Yaml.find("{caption: 全選択, keys: Ctrl+A, go: "), std::string::npos) << Yaml;
    // No line names its roots (the one before <root0> is a comment): the
    // captions that lead to them do.
    EXPECT_NE(Yaml.find("- name: かな\n"), std::string::npos) << Yaml;
    EXPECT_NE(Yaml.find("- name: 英字\n"), std::string::npos) << Yaml;
}

TEST_F(Source, TheDocumentedExampleIsTheWorkedExample) {
    const std::string Doc = Read(KIVREL_SOURCE_DOC);
    const size_t Begin = Doc.find("```yaml\n");
    ASSERT_NE(Begin, std::string::npos);
    // Starts behind the opening fence, whose length is 8 with its line end, or the search would
    // find that fence again. The source is what lies between the two.
    const size_t End = Doc.find("```", Begin + 8);
    const std::string Src = Write("doc.yaml", Doc.substr(Begin + 8, End - Begin - 8));
    const TRun R = Build(Path("doc.ini"), Src, TBuiltinLayout::JP106);
    ASSERT_EQ(R.Code, 0) << R.Err;
    // Compares by tree, since the page's source and the worked example are separate files that
    // need only mean the same.
    EXPECT_EQ(JsonOf(Path("doc.ini"), TBuiltinLayout::JP106), JsonOf(KIVREL_WORKED_EXAMPLE, TBuiltinLayout::JP106));
    // The start of the table the page shows is what it writes.
    const size_t Shown = Doc.find("    Kivrel key table, built");
    ASSERT_NE(Shown, std::string::npos);
    std::string Table;
    // Gathers the lines of an indented block: those with four leading spaces, and empty ones,
    // which carry no indent on the page. The first line of other text ends it.
    for (size_t At = Shown; Doc.compare(At, 4, "    ") == 0 || Doc.compare(At, 1, "\n") == 0;) {
        const size_t Eol = Doc.find('\n', At);
        const std::string Line = Doc.substr(At, Eol - At);
        // This line shows that the page leaves out the rest. The excerpt should end with it,
        // because an empty line after the block would otherwise be taken as part of the table.
        if (Line == "    …") break;
        // Takes off the page's indent of four and puts in the CR LF that a built table has. A line
        // of four characters or fewer becomes an empty one.
        Table += (Line.size() > 4 ? Line.substr(4) : std::string()) + "\r\n";
        At = Eol + 1;
    }
    // Compares only as many bytes as the page shows, so the table may go on after them.
    EXPECT_EQ(Read(Path("doc.ini")).substr(0, Sj(Table).size()), Sj(Table));
}

TEST_F(Source, RootNamesComeBackFromABuiltTable) {
    // The captions are chosen so that they cannot supply the names: the link to main is captioned
    // back, and no slot leads to 三. Both can come back only from what the build wrote into the
    // table.
    const std::string Src = Write("n.yaml",
                                  "roots:\n- name: main\n  menu:\n    left: {caption: other, go: other}\n"
                                  "- name: other\n  menu:\n    up: {caption: back, go: main}\n"
                                  "- name: 三\n");
    ASSERT_EQ(Build(Path("n.ini"), Src).Code, 0);
    ASSERT_EQ(SourceOf(Path("n2.yaml"), Path("n.ini")).Code, 0);
    const std::string Yaml = Read(Path("n2.yaml"));
    for (const char* Name : {"main", "other", "三"})
        EXPECT_NE(Yaml.find(std::string("- name: ") + Name + "\n"), std::string::npos) << Yaml;
    // Without the lines: named after the captions that lead there, or by number.
    ASSERT_EQ(SourceOf(Path("n3.yaml"),
                       Write("n3.ini", Sj("<root0><入力><入力6><識別子>other</識別子><link>root1</link></入力6>"
                                          "</入力></root0><root1></root1><root2></root2>")))
                  .Code,
              0);
    const std::string Plain = Read(Path("n3.yaml"));
    // root1 is reached through the caption other and takes that name. Nothing leads to the first
    // and the third root, so they keep their numbers as root0 and root2.
    for (const char* Name : {"root0", "other", "root2"})
        EXPECT_NE(Plain.find(std::string("- name: ") + Name + "\n"), std::string::npos) << Plain;
}

}  // namespace
