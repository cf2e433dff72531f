// Captions that never collide: where a self-sizing label's box would cover
// another label's box or leave the client area, the label is drawn within
// a room of its own instead, in a smaller font down to a floor, or cut
// with "…" at that floor.
//
// - A label that fits (its box covers no other label's box and lies in
//   the client area) is drawn as it is: box, font and text unchanged.
//   Fixed boxes (no AutoSize) always are; they clip as they always did.
// - A self-sizing label grows from its anchor edge (the right edge when
//   right-aligned, else the left). Its room ends at the client area's edge
//   and before the nearest box ahead of it on its rows. Two labels that
//   grow toward each other on the same rows share the span between their
//   anchors: one whose box fits in half of it keeps its width, the other
//   gets the rest; otherwise each gets half. A gap is kept between rooms.
// - The room keeps the label's top and height; the text is laid out in it
//   as in the label's own box (alignment, vertical layout).
#pragma once

#include <string>
#include <vector>

#include "ui/forms/FormTypes.h"
#include "ui/forms/TextLayout.h"

namespace kivrel {

class TTextMeasurer;

// One label as the fitting sees it.
struct TLabelShape {
    TRect Box;  // the label's own box, client coordinates
    bool AutoSize = true;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TFontData Font;
    std::string Caption;  // code page 932, "&" marks a mnemonic
};

// How one label is drawn.
struct TLabelFit {
    TRect Box;         // where it is drawn (filled, laid out, clipped)
    TFontData Font;    // its font, maybe smaller
    std::string Text;  // its caption, maybe cut with "…"
};

// The fits of Labels (in drawing order) in a client area of size Client.
// MinHeight is the smallest font height a caption is shrunk to; Gap the
// room kept between two labels' rooms.
std::vector<TLabelFit> FitLabels(TTextMeasurer& Measure, const std::vector<TLabelShape>& Labels,
                                 TSize Client, int32_t MinHeight, int32_t Gap);

// Text cut, line by line, so that each line with "…" after it is at most
// MaxWidth wide in Font (mnemonics as LayoutText has them); lines that fit
// stay whole. A line with no room for one character keeps only "…".
std::string CutToWidth(TTextMeasurer& Measure, const TFontData& Font, std::string_view Text,
                       int32_t MaxWidth);

}  // namespace kivrel
