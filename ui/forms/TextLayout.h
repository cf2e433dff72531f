// The layout of a caption into runs of plain text, the one place where
// line breaks, tabs and "&" mnemonics are handled.
//
// - CR LF, a lone CR and a lone LF each end a line; a text ending in a
//   line break has an empty last line. Lines never wrap.
// - A tab moves to the next tab stop, every 8 average character widths
//   from the line's start.
// - With mnemonics: "&&" draws one "&"; a single "&" is not drawn and the
//   character after it (one or two bytes) is underlined; a "&" at the end
//   of a line is not drawn.
// - Each line is aligned in the box width: left, centred (truncated
//   toward zero) or flush right; the widest line sets the extent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/FormTypes.h"

namespace kivrel {

class TTextMeasurer;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TTextFormat {
    TAlignment Alignment = TAlignment::taLeftJustify;
    bool Mnemonics = true;
    bool ExpandTabs = true;
};

// One piece of a line, drawn at (X, Y) relative to the box's top-left.
struct TTextRun {
    int32_t X = 0;
    int32_t Y = 0;
    std::string Text;
    bool Underline = false;  // the mnemonic character
    friend bool operator==(const TTextRun&, const TTextRun&) = default;
};

struct TTextLayoutResult {
    TSize Extent;  // widest line x number of lines times the line height
    std::vector<TTextRun> Runs;
};

// Text as it reads once drawn with mnemonics: "&&" is one "&", a single
// "&" is left out; everything else (line breaks, tabs) stays.
std::string WithoutMnemonics(std::string_view Text);

// Lays Text out for a box BoxWidth wide, measured through Measure.
TTextLayoutResult LayoutText(TTextMeasurer& Measure, const TFontData& Font, std::string_view Text,
                             const TTextFormat& Format, int32_t BoxWidth);

}  // namespace kivrel
