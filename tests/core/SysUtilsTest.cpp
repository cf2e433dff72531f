#include <gtest/gtest.h>

#include <string>

#include "base/SysUtils.h"
#include "keytable/KeyTableText.h"
#include "tests/support/TestText.h"

using namespace kivrel;
using kivrel::test::Sj;

namespace {

TEST(Messages, AreTheFixedTextsInCodePage932) {
    EXPECT_EQ(ERangeError().Message(), Sj("範囲チェックエラー"));
    EXPECT_EQ(EConvertError("65S").Message(), Sj("'65S' は整数ではありません"));
    EXPECT_EQ(EFOpenError(".\\data\\KeyTable2.ini").Message(),
              Sj("ファイル .\\data\\KeyTable2.ini は開けません"));
    // The converted text goes in as bytes, double-byte characters too.
    EXPECT_EQ(EConvertError(Sj("あ")).Message(), Sj("'あ' は整数ではありません"));
}

struct TIntCase {
    std::string Text;
    int32_t Value;
};

class StrToIntValues : public ::testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntValues, Convert) { EXPECT_EQ(StrToInt(GetParam().Text), GetParam().Value) << GetParam().Text; }

// Leading spaces are skipped, and $, x or 0x starts a hexadecimal number. Hexadecimal fills all 32
// bits, so $FFFFFFFF is -1, and leading zeros do not count as overflow. The lowest value is
// written as a subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Conversion, StrToIntValues,
    ::testing::Values(TIntCase{"0", 0}, TIntCase{"13", 13}, TIntCase{"013", 13}, TIntCase{"  2", 2},
                      TIntCase{"+7", 7}, TIntCase{"-1", -1}, TIntCase{"-01", -1},
                      TIntCase{"2147483647", 2147483647},
                      TIntCase{"-2147483648", -2147483647 - 1}, TIntCase{"$41", 0x41},
                      TIntCase{"x41", 0x41}, TIntCase{"X41", 0x41}, TIntCase{"0x41", 0x41},
                      TIntCase{"0XfF", 255}, TIntCase{"$FFFFFFFF", -1},
                      TIntCase{"$80000000", -2147483647 - 1}, TIntCase{"$000000001", 1},
                      TIntCase{" $2", 2}, TIntCase{"00000000000000000000013", 13}));

class StrToIntErrors : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntErrors, RaiseTheConversionErrorWithTheWholeText) {
    try {
        StrToInt(GetParam());
        FAIL() << "converted '" << GetParam() << "'";
    } catch (const EConvertError& E) {
        // The error keeps the text as it was passed in, blanks and line ends included.
        EXPECT_EQ(E.Text(), GetParam());
        EXPECT_EQ(E.Message(), FormatMessage(ConvertErrorFormat, GetParam()));
    }
}

// Trailing blanks, tabs, line breaks and a sign before a hexadecimal prefix are refused. Decimal
// numbers stop at the signed range, hexadecimal ones at 32 bits.
INSTANTIATE_TEST_SUITE_P(Conversion, StrToIntErrors,
                         ::testing::Values("", " ", "2 ", "65S", "\t2", "\r\n2", "+", "-", "$", "0x",
                                           "x", "-$1", "+0x1", "$1G", "2147483648", "-2147483649",
                                           "$100000000", "1.0", "1e3", "ot2\r\n", "\xe3\x81\x82"));

struct TLinesCase {
    std::string Bytes;
    std::string Text;
};

class KeyTableLines : public ::testing::TestWithParam<TLinesCase> {};

TEST_P(KeyTableLines, SplitAndJoinWithCrLf) {
    EXPECT_EQ(KeyTableTextFromBytes(GetParam().Bytes), GetParam().Text);
}

// CR, LF and CR LF each end one line, so LF followed by CR makes two empty lines. The last line
// gets an end even if the file has none, and a zero byte ends the text. Cases with a zero byte
// pass their length, since a plain literal would stop there.
INSTANTIATE_TEST_SUITE_P(
    File, KeyTableLines,
    ::testing::Values(TLinesCase{"", ""}, TLinesCase{std::string("\0abc", 4), ""},
                      TLinesCase{"a", "a\r\n"}, TLinesCase{"a\nb\n", "a\r\nb\r\n"},
                      TLinesCase{"a\rb", "a\r\nb\r\n"}, TLinesCase{"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
                      TLinesCase{"\r\n", "\r\n"}, TLinesCase{"\n\r", "\r\n\r\n"},
                      TLinesCase{std::string("ab\0cd\nef", 8), "ab\r\n"},
                      // A line end is found in any byte, even after a lead byte.
                      TLinesCase{"\x81\nx", "\x81\r\nx\r\n"}));

}  // namespace
