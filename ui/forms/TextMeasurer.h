// The measuring of text, the one part of a backend the text layout needs
// (LayoutText). The window system implements it with the fonts it draws
// with, so that what is measured is what TCanvas::DrawTextRun draws.
//
// Texts are code page 932 bytes, lengths pixels; the fonts come already
// scaled (see FormBackend.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/forms/FormTypes.h"

namespace kivrel {

// The metrics of a font, as the text layout needs them.
struct TTextMetrics {
    int32_t Height = 0;           // the height of one line of text
    int32_t AverageCharWidth = 0;  // tab stops lie every 8 of these
};

class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;

    // Measuring works at any time, with or without a window.
    virtual TTextMetrics TextMetrics(const TFontData& Font) = 0;
    // The advance width of one line of plain characters (as DrawTextRun draws
    // them) in Font; 0 for the empty text.
    virtual int32_t TextWidth(const TFontData& Font, std::string_view Text) = 0;
};

}  // namespace kivrel
